// Flight loops: plugin callbacks that the host's frame events run, scheduled
// in seconds of the host's clock or in processing passes.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKLifecycle.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKProcessing.h>

namespace {

struct TVEKFlightLoopRecord : TVEKResource_t<TVEKFlightLoopRecord> {
    float lastCallTime;  // of the last call, of creation or of a reschedule from now
    int lastCallCycle;   // the pass of the last call, or of creation
    float interval;      // > 0 seconds, < 0 passes, 0 (or NaN) not scheduled
    int phase;           // the pass that serves it; other values are never served
    TVEKFlightLoop_f callback;
    void* refcon;
};

// The newest loop first.
TVEKResourceList<TVEKFlightLoopRecord, TVEKHandleKind::kFlightLoop> gFlightLoops;
// The number of the current (or last) processing pass, over both phases.
int gLastCallNumber = 0;

constexpr int kFlightLoopParamsSize = 24;
static_assert(sizeof(TVEKFlightLoopParams) == kFlightLoopParamsSize);

float HostNow() { return gHooks->getElapsedTime(); }

// The parameter checks exist only to tell the plugin; they refuse nothing.
void ReportBadParams(const TVEKFlightLoopParams& params) {
    if (!TVEKHasError()) return;
    if (params.structSize != kFlightLoopParamsSize)
        TVEKSendError("Illegal struct size for TVEKCreateFlightLoop");
    if (static_cast<unsigned>(params.phase) > 1u)
        TVEKSendError("Illegal phase type for TVEKCreateFlightLoop");
    if (!params.callback) TVEKSendError("Null callback for TVEKCreateFlightLoop");
}

TVEKFlightLoopRecord* CreateLoop(const TVEKFlightLoopParams& params) {
    ReportBadParams(params);
    auto* loop = new TVEKFlightLoopRecord{};
    loop->lastCallTime = HostNow();
    loop->lastCallCycle = gLastCallNumber;
    loop->interval = 0.0f;
    loop->phase = params.phase;
    loop->callback = params.callback;
    loop->owner = gDispatchedPlugin;
    loop->refcon = params.refcon;
    return gFlightLoops.Add(loop) ? loop : nullptr;
}

void Reschedule(TVEKFlightLoopRecord& loop, float interval, int relativeToNow) {
    if (relativeToNow) loop.lastCallTime = HostNow();
    loop.interval = interval;
}

// A live (or, during a pass, just removed) loop that the calling plugin
// owns. A handle that is no loop is ignored; one that another plugin owns is
// reported.
TVEKFlightLoopRecord* OwnLoop(TVEKFlightLoopID handle, const char* notOwned) {
    TVEKFlightLoopRecord* loop = gFlightLoops.Find(handle);
    if (!loop) return nullptr;
    if (loop->owner != gDispatchedPlugin) {
        TVEKSendError(notOwned);
        return nullptr;
    }
    return loop;
}

bool IsDue(const TVEKFlightLoopRecord& loop, float now) {
    if (loop.interval > 0.0f) return now >= loop.interval + loop.lastCallTime;
    if (loop.interval < 0.0f)
        return static_cast<float>(gLastCallNumber) >=
               static_cast<float>(loop.lastCallCycle) - loop.interval;
    return false;
}

bool Matches(const TVEKFlightLoopRecord& loop, TVEKFlightLoop_f callback, void* refcon) {
    return loop.callback == callback && loop.refcon == refcon;
}

}  // namespace

// ---- Time ----------------------------------------------------------------------

TVEK_API int TVEKGetCycleNumber(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gLastCallNumber;
}

// ---- Flight loops by handle ------------------------------------------------------

TVEK_API TVEKFlightLoopID TVEKCreateFlightLoop(const TVEKFlightLoopParams* params) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    if (!params) {
        if (TVEKHasError()) TVEKSendError("Illegal struct size for TVEKCreateFlightLoop");
        return nullptr;
    }
    const TVEKFlightLoopRecord* loop = CreateLoop(*params);
    return loop ? loop->handle() : nullptr;
}

TVEK_API void TVEKScheduleFlightLoop(TVEKFlightLoopID handle, float interval, int relativeToNow) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKFlightLoopRecord* loop = OwnLoop(
            handle, "Attempt to schedule a flight loop callback owned by another plugin."))
        Reschedule(*loop, interval, relativeToNow);
}

TVEK_API void TVEKDestroyFlightLoop(TVEKFlightLoopID handle) {
    TVEK_MAIN_THREAD_ONLY();
    if (TVEKFlightLoopRecord* loop =
            OwnLoop(handle, "Attempt to remove a flight loop callback owned by another plugin."))
        gFlightLoops.Remove(loop);
}

// ---- Flight loops by callback ------------------------------------------------------

TVEK_API void TVEKRegisterFlightLoopCallback(TVEKFlightLoop_f callback, float interval,
                                             void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    const TVEKFlightLoopParams params = {kFlightLoopParamsSize, TVEK_FLIGHT_LOOP_PHASE_EARLY,
                                         callback, refcon};
    // Just made by the caller, so the owner test of scheduling always passes.
    if (TVEKFlightLoopRecord* loop = CreateLoop(params)) Reschedule(*loop, interval, 0);
}

TVEK_API void TVEKUnregisterFlightLoopCallback(TVEKFlightLoop_f callback, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    for (TVEKFlightLoopRecord* loop : gFlightLoops.AllRecords()) {
        if (Matches(*loop, callback, refcon)) {
            gFlightLoops.Remove(loop);
            return;
        }
    }
}

TVEK_API void TVEKSetFlightLoopCallbackInterval(TVEKFlightLoop_f callback, float interval,
                                                int relativeToNow, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    for (TVEKFlightLoopRecord* loop : gFlightLoops.AllRecords())
        if (Matches(*loop, callback, refcon)) Reschedule(*loop, interval, relativeToNow);
}

// ---- Processing --------------------------------------------------------------------

int TVEKDoFlightLoopProcessing(float now, int phaseArgument) {
    const int phase = phaseArgument == 0 ? TVEK_FLIGHT_LOOP_PHASE_EARLY
                                         : TVEK_FLIGHT_LOOP_PHASE_LATE;
    // Wraps instead of overflowing after 2^31 passes.
    gLastCallNumber = static_cast<int>(static_cast<unsigned>(gLastCallNumber) + 1u);
    for (TVEKFlightLoopRecord* loop : gFlightLoops.LiveRecords()) {
        if (loop->phase != phase || !loop->callback || !IsDue(*loop, now)) continue;
        // A disabled owner's loop is left as it is, so it stays due and its
        // first call after enabling reports the whole time it was off.
        float next;
        if (!TVEKDispatch(loop->owner, TVEK_CALL_FLIGHT_LOOP, [&] {
                next = loop->callback(now - loop->lastCallTime, now, gLastCallNumber,
                                      loop->refcon);
            }))
            continue;
        // Still allocated even if the callback removed it: the walk keeps it.
        loop->interval = next;
        loop->lastCallTime = now;
        loop->lastCallCycle = gLastCallNumber;
    }
    // After the walk, so that the reload never runs inside a plugin's call.
    if (gScheduleReload) TVEKReloadPluginsInternal();
    return 1;
}

void TVEKProcessingCleanupHook(int plugin) {
    gFlightLoops.RemoveOwnedBy(plugin);
}

void TVEKProcessingCountRegistrations(int plugin, int* counts) {
    counts[TVEK_REG_FLIGHT_LOOP] += gFlightLoops.CountOwnedBy(plugin);
}
