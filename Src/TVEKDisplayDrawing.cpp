// Draw callbacks and the drawing hooks: the callbacks plugins register for
// the host's drawing phases, and the two hooks the host calls at each of the
// 26 points of its drawing sequence.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKDisplayInternal.h"
#include "TVEKHostTable.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>

#include <iterator>

namespace {

struct TVEKDrawCallbackRecord : TVEKResource_t<TVEKDrawCallbackRecord> {
    TVEKDrawCallback_f callback;
    int phase;        // as registered, unchecked
    int wantsBefore;  // as registered: only exactly 1 or 0 ever runs
    void* refcon;
};

TVEKResourceList<TVEKDrawCallbackRecord, TVEKHandleKind::kDrawCallback> gDrawCallbacks;

constexpr int kWindowPhase = TVEK_PHASE_WINDOWS;

bool Matches(const TVEKDrawCallbackRecord& r, TVEKDrawCallback_f callback, int phase,
             int wantsBefore, void* refcon) {
    return r.callback == callback && r.phase == phase && r.wantsBefore == wantsBefore &&
           r.refcon == refcon;
}

// ---- Drawing-hook kinds ----------------------------------------------------------

struct DrawingHookCallSpec {
    int phase;  // -1: a kind the table does not know
    int callBefore;
    int callAfter;
    int alwaysContinue;
};

// Indexed by kind. The windows phase (50) is kinds 19 and 20, and phase 55
// is kind 18: the kinds do not ascend with the phases there.
constexpr DrawingHookCallSpec kDrawingHookCallSpecs[] = {
    /* 0 */ {-1, 0, 0, 0},
    /* 1 */ {0, 1, 1, 0},
    /* 2 */ {5, 1, 0, 0},
    /* 3 */ {5, 0, 1, 1},
    /* 4 */ {10, 1, 0, 0},
    /* 5 */ {10, 0, 1, 1},
    /* 6 */ {15, 1, 0, 0},
    /* 7 */ {15, 0, 1, 1},
    /* 8 */ {20, 1, 0, 0},
    /* 9 */ {20, 0, 1, 1},
    /* 10 */ {25, 1, 0, 0},
    /* 11 */ {25, 0, 1, 1},
    /* 12 */ {30, 1, 1, 1},
    /* 13 */ {35, 1, 1, 0},
    /* 14 */ {40, 1, 0, 0},
    /* 15 */ {40, 0, 1, 1},
    /* 16 */ {45, 1, 0, 0},
    /* 17 */ {45, 0, 1, 1},
    /* 18 */ {55, 1, 1, 1},
    /* 19 */ {50, 1, 0, 0},
    /* 20 */ {50, 0, 1, 1},
    /* 21 */ {101, 1, 0, 0},
    /* 22 */ {101, 0, 1, 1},
    /* 23 */ {100, 1, 0, 0},
    /* 24 */ {100, 0, 1, 1},
    /* 25 */ {102, 1, 0, 0},
    /* 26 */ {102, 0, 1, 1},
};
static_assert(std::size(kDrawingHookCallSpecs) == 27);

void drawingHookKindToCallSpec(int kind, DrawingHookCallSpec& callSpec) {
    // Unsigned, so that negative kinds are unknown ones.
    const auto index = static_cast<unsigned>(kind);
    callSpec = index < std::size(kDrawingHookCallSpecs) ? kDrawingHookCallSpecs[index]
                                                    : kDrawingHookCallSpecs[0];
}

// In a reflection pass (exactly 1) only plugins that asked for it draw.
bool WantsThisPass(int owner, int reflection) {
    return reflection != 1 || TVEKHasFeatureInternal(owner, kFeatureWantsReflections);
}

// One side of one phase, the newest callback first. 1 when nothing ran or
// every callback that ran returned a value with its lowest bit set.
int TVEKDispatchDrawingHook(int phase, int before, int reflection) {
    int result = 1;
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords()) {
        if (r->phase != phase || r->wantsBefore != before || !r->callback) continue;
        if (!WantsThisPass(r->owner, reflection)) continue;
        TVEKDispatch(r->owner, TVEK_CALL_DRAW, [&] { result &= r->callback(phase, before, r->refcon); });
    }
    return result;
}

}  // namespace

// ---- Draw callbacks ------------------------------------------------------------------

TVEK_API int TVEKRegisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                      int wantsBefore, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    // A record removed during the walk in progress still counts until the
    // walk ends, so a callback cannot be removed and made anew in one pass.
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.AllRecords())
        if (Matches(*r, callback, phase, wantsBefore, refcon)) return 0;
    return gDrawCallbacks.Add(new TVEKDrawCallbackRecord{
               {gDispatchedPlugin}, callback, phase, wantsBefore, refcon})
               ? 1
               : 0;
}

TVEK_API int TVEKUnregisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                        int wantsBefore, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    // Live records only: a callback already removed is not reported removed again.
    return gDrawCallbacks.RemoveFirst([&](const TVEKDrawCallbackRecord& r) {
        return Matches(r, callback, phase, wantsBefore, refcon);
    }) ? 1 : 0;
}

void TVEKDrawCallbackCleanup(int plugin) {
    gDrawCallbacks.RemoveOwnedBy(plugin);
}

// ---- The drawing hooks ---------------------------------------------------------------

TVEK_API int TVEKNeedsDrawingHook(int kind, int reflection) {
    TVEK_MAIN_THREAD_ONLY(0);
    DrawingHookCallSpec callSpec;
    drawingHookKindToCallSpec(kind, callSpec);
    if (callSpec.phase == -1) return 0;
    for (TVEKDrawCallbackRecord* r : gDrawCallbacks.LiveRecords()) {
        if (r->phase != callSpec.phase || !r->callback) continue;
        if (r->wantsBefore != callSpec.callBefore && !(r->wantsBefore == 0 && callSpec.callAfter)) continue;
        if (!WantsThisPass(r->owner, reflection)) continue;
        if (TVEKIsPluginEnabled(r->owner)) return 1;
    }
    return callSpec.phase == kWindowPhase && callSpec.callAfter && TVEKHasWindowToDraw() ? 1 : 0;
}

TVEK_API int TVEKDoDrawingHook(int kind, int reflection, void* window) {
    TVEK_MAIN_THREAD_ONLY(1);
    DrawingHookCallSpec callSpec;
    drawingHookKindToCallSpec(kind, callSpec);
    if (callSpec.phase == -1) return 1;
    int result = 1;
    if (callSpec.callBefore) result = TVEKDispatchDrawingHook(callSpec.phase, 1, reflection);
    if (callSpec.phase == kWindowPhase && callSpec.callAfter) TVEKDrawWindowsPass(window);
    if (callSpec.callAfter) TVEKDispatchDrawingHook(callSpec.phase, 0, reflection);
    return callSpec.alwaysContinue ? 1 : result;
}

void TVEKDrawingCountRegistrations(int plugin, int* counts) {
    counts[TVEK_REG_DRAW_CALLBACK] += gDrawCallbacks.CountOwnedBy(plugin);
}
