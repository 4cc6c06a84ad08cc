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

#include <cstdint>
#include <functional>
#include <algorithm>
#include <iterator>
#include <map>
#include <unordered_set>
#include <utility>

namespace {

// What makes two registrations the same one.
struct DrawKey {
    TVEKDrawCallback_f callback;
    int phase;        // as registered, unchecked
    int wantsBefore;  // as registered: only exactly 1 or 0 ever runs
    void* refcon;
    bool operator==(const DrawKey&) const = default;
};

struct DrawKeyHash {
    std::size_t operator()(const DrawKey& key) const {
        std::size_t h = std::hash<const void*>()(reinterpret_cast<const void*>(key.callback));
        for (std::size_t part : {std::hash<int>()(key.phase), std::hash<int>()(key.wantsBefore),
                                 std::hash<const void*>()(key.refcon)})
            h = h * 1000003u ^ part;
        return h;
    }
};

struct TVEKDrawCallbackRecord : TVEKResource_t<TVEKDrawCallbackRecord> {
    DrawKey key;
    ~TVEKDrawCallbackRecord();
};

using DrawList = TVEKResourceList<TVEKDrawCallbackRecord, TVEKHandleKind::kDrawCallback>;

// The phases a drawing hook kind can name lie below this; their lists are
// found by index.
constexpr int kIndexedPhases = 128;

struct DrawingState {
    // One list per phase and side as registered, the newest callback first:
    // a drawing hook walks only the callbacks it calls. The sides that run
    // (1 before, 0 after) of the phases the hooks know by index; every other
    // phase and side, which never runs, by key.
    DrawList indexed[kIndexedPhases][2];
    std::map<std::pair<int, int>, DrawList> others;
    // Every list that ever had a callback, for what concerns them all.
    std::vector<DrawList*> used;
    // Every registration until its record is freed: one removed during the
    // walk in progress still counts until the walk ends, so a callback cannot
    // be removed and made anew in one pass.
    std::unordered_set<DrawKey, DrawKeyHash> registered;
};
DrawingState gDrawing;

TVEKDrawCallbackRecord::~TVEKDrawCallbackRecord() { gDrawing.registered.erase(key); }

constexpr int kWindowPhase = TVEK_PHASE_WINDOWS;

bool Indexed(int phase, int wantsBefore) {
    return phase >= 0 && phase < kIndexedPhases && (wantsBefore == 0 || wantsBefore == 1);
}

// The list of a phase and side, made if there is none yet.
DrawList& ListFor(int phase, int wantsBefore) {
    DrawList& callbacks = Indexed(phase, wantsBefore)
                              ? gDrawing.indexed[phase][wantsBefore]
                              : gDrawing.others.try_emplace({phase, wantsBefore}).first->second;
    if (std::find(gDrawing.used.begin(), gDrawing.used.end(), &callbacks) == gDrawing.used.end())
        gDrawing.used.push_back(&callbacks);
    return callbacks;
}

// The same, or null where none is.
DrawList* ListOf(int phase, int wantsBefore) {
    if (Indexed(phase, wantsBefore)) return &gDrawing.indexed[phase][wantsBefore];
    const auto found = gDrawing.others.find({phase, wantsBefore});
    return found == gDrawing.others.end() ? nullptr : &found->second;
}

// Every list that may hold callbacks, for what concerns all of them.
template <typename Each>
void ForEachList(const Each& each) {
    for (DrawList* callbacks : gDrawing.used) each(*callbacks);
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
    DrawList* callbacks = ListOf(phase, before);
    if (!callbacks || callbacks->Empty()) return 1;
    int result = 1;
    StDispatchRun run(TVEK_CALL_DRAW);
    for (TVEKDrawCallbackRecord* r : callbacks->LiveRecords()) {
        const TVEKDrawCallback_f callback = r->key.callback;
        if (!callback || !WantsThisPass(r->owner, reflection)) continue;
        run.Dispatch(r->owner, [&] { result &= callback(phase, before, r->key.refcon); });
    }
    return result;
}

// Whether a side of a phase has a callback that the pass would call.
bool HasCallbackToCall(int phase, int wantsBefore, int reflection) {
    const DrawList* callbacks = ListOf(phase, wantsBefore);
    return callbacks && callbacks->AnyLive([reflection](const TVEKDrawCallbackRecord& r) {
        return r.key.callback && WantsThisPass(r.owner, reflection) && gAllPlugins.Enabled(r.owner);
    });
}

}  // namespace

// ---- Draw callbacks ------------------------------------------------------------------

TVEK_API int TVEKRegisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                      int wantsBefore, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    const DrawKey key{callback, phase, wantsBefore, refcon};
    if (!gDrawing.registered.insert(key).second) return 0;
    DrawList& callbacks = ListFor(phase, wantsBefore);
    // The record takes its key out of the registrations when it is freed,
    // also when the list refuses it.
    return callbacks.Add(new TVEKDrawCallbackRecord{{gDispatchedPlugin}, key}) ? 1 : 0;
}

TVEK_API int TVEKUnregisterDrawCallback(TVEKDrawCallback_f callback, TVEKDrawingPhase phase,
                                        int wantsBefore, void* refcon) {
    TVEK_MAIN_THREAD_ONLY(0);
    DrawList* callbacks = ListOf(phase, wantsBefore);
    const DrawKey key{callback, phase, wantsBefore, refcon};
    // Live records only: a callback already removed is not reported removed again.
    return callbacks &&
                   callbacks->RemoveFirst([&](const TVEKDrawCallbackRecord& r) { return r.key == key; })
               ? 1
               : 0;
}

void TVEKDrawCallbackCleanup(int plugin) {
    ForEachList([plugin](DrawList& callbacks) { callbacks.RemoveOwnedBy(plugin); });
}

// ---- The drawing hooks ---------------------------------------------------------------

TVEK_API int TVEKNeedsDrawingHook(int kind, int reflection) {
    TVEK_MAIN_THREAD_ONLY(0);
    DrawingHookCallSpec callSpec;
    drawingHookKindToCallSpec(kind, callSpec);
    if (callSpec.phase == -1) return 0;
    // The callbacks of the side the kind calls first, and the after-side ones
    // when it calls that side too.
    if (HasCallbackToCall(callSpec.phase, callSpec.callBefore, reflection)) return 1;
    if (callSpec.callAfter && callSpec.callBefore != 0 &&
        HasCallbackToCall(callSpec.phase, 0, reflection))
        return 1;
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
    ForEachList([&](DrawList& callbacks) {
        counts[TVEK_REG_DRAW_CALLBACK] += callbacks.CountOwnedBy(plugin);
    });
}
