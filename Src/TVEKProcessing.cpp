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

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr float kNever = std::numeric_limits<float>::quiet_NaN();

// The phases' earliest due points start from here: nothing is due.
constexpr float kNothingDue = std::numeric_limits<float>::infinity();

// The earlier of a phase's earliest due point (never NaN) and a loop's due
// point (NaN when never): one minss.
inline float Earlier(float earliest, float due) { return due < earliest ? due : earliest; }

struct TVEKFlightLoopRecord : TVEKResource_t<TVEKFlightLoopRecord> {
    float lastCallTime;  // of the last call, of creation or of a reschedule from now
    int lastCallCycle;   // the pass of the last call, or of creation
    float interval;      // > 0 seconds, < 0 passes, 0 (or NaN) not scheduled
    int phase;           // the pass that serves it; other values are never served
    TVEKFlightLoop_f callback;
    void* refcon;
    std::uint64_t made;  // creation order across the phases' lists
    // When it is next due, worked out whenever interval or the last call
    // changes: a time of the host's clock for a loop by seconds, a pass number
    // for a loop by passes; NaN (never) for the other and for an unscheduled
    // loop.
    float dueTime;
    float duePass;
};

// One list per phase, the newest loop first, and one for loops of a phase no
// pass serves (they keep handles and can be rescheduled all the same).
using LoopList = TVEKResourceList<TVEKFlightLoopRecord, TVEKHandleKind::kFlightLoop>;
using LateLoopList = TVEKResourceList<TVEKFlightLoopRecord, TVEKHandleKind::kFlightLoopLate>;
using UnservedLoopList =
    TVEKResourceList<TVEKFlightLoopRecord, TVEKHandleKind::kFlightLoopUnserved>;

struct ProcessingState {
    LoopList early;
    LateLoopList late;
    UnservedLoopList unserved;
    // The number of the current (or last) processing pass, over both phases.
    int lastCallNumber = 0;
    std::uint64_t made = 0;
    // The earliest due time and pass of each phase's loops, or infinity: a
    // pass before them has nothing to call. Lowered whenever a loop's due
    // point moves, made exact again by every pass that walks the list.
    float earliestTime[2] = {kNothingDue, kNothingDue};
    float earliestPass[2] = {kNothingDue, kNothingDue};
};
ProcessingState gLoops;

constexpr int kFlightLoopParamsSize = 24;
static_assert(sizeof(TVEKFlightLoopParams) == kFlightLoopParamsSize);

float HostNow() { return gHooks->getElapsedTime(); }

bool Served(int phase) {
    return phase == TVEK_FLIGHT_LOOP_PHASE_EARLY || phase == TVEK_FLIGHT_LOOP_PHASE_LATE;
}

// Each list in turn, for what concerns every loop whatever its phase.
template <typename Each>
void ForEachList(const Each& each) {
    each(gLoops.early);
    each(gLoops.late);
    each(gLoops.unserved);
}

// The parameter checks exist only to tell the plugin; they refuse nothing.
void ReportBadParams(const TVEKFlightLoopParams& params) {
    if (!TVEKHasError()) return;
    if (params.structSize != kFlightLoopParamsSize)
        TVEKSendError("Illegal struct size for TVEKCreateFlightLoop");
    if (static_cast<unsigned>(params.phase) > 1u)
        TVEKSendError("Illegal phase type for TVEKCreateFlightLoop");
    if (!params.callback) TVEKSendError("Null callback for TVEKCreateFlightLoop");
}

// The due point of a loop with a callback, as the walk used to work it out
// at each pass: by seconds, now >= interval + lastCallTime; by passes, the
// pass number (as a float) >= lastCallCycle - interval. The same float sums,
// so the same answers.
inline void WorkOutDue(TVEKFlightLoopRecord& loop) {
    const float interval = loop.interval;
    loop.dueTime = interval > 0.0f ? interval + loop.lastCallTime : kNever;
    loop.duePass = interval < 0.0f ? static_cast<float>(loop.lastCallCycle) - interval : kNever;
}

// The phase's earliest due points take in the loop's.
inline void LowerEarliest(int phase, const TVEKFlightLoopRecord& loop) {
    gLoops.earliestTime[phase] = Earlier(gLoops.earliestTime[phase], loop.dueTime);
    gLoops.earliestPass[phase] = Earlier(gLoops.earliestPass[phase], loop.duePass);
}

void UpdateDue(TVEKFlightLoopRecord& loop) {
    // Without a callback it is never called, so never due.
    if (!loop.callback) {
        loop.dueTime = kNever;
        loop.duePass = kNever;
        return;
    }
    WorkOutDue(loop);
    if (Served(loop.phase)) LowerEarliest(loop.phase == TVEK_FLIGHT_LOOP_PHASE_EARLY ? 0 : 1, loop);
}

TVEKFlightLoopRecord* CreateLoop(const TVEKFlightLoopParams& params) {
    ReportBadParams(params);
    auto* loop = new TVEKFlightLoopRecord{};
    loop->lastCallTime = HostNow();
    loop->lastCallCycle = gLoops.lastCallNumber;
    loop->interval = 0.0f;
    loop->phase = params.phase;
    loop->callback = params.callback;
    loop->owner = gDispatchedPlugin;
    loop->refcon = params.refcon;
    loop->made = ++gLoops.made;
    UpdateDue(*loop);
    void* handle = params.phase == TVEK_FLIGHT_LOOP_PHASE_EARLY  ? gLoops.early.Add(loop)
                   : params.phase == TVEK_FLIGHT_LOOP_PHASE_LATE ? gLoops.late.Add(loop)
                                                                 : gLoops.unserved.Add(loop);
    return handle ? loop : nullptr;
}

void Reschedule(TVEKFlightLoopRecord& loop, float interval, int relativeToNow) {
    if (relativeToNow) loop.lastCallTime = HostNow();
    loop.interval = interval;
    UpdateDue(loop);
}

// A loop's handle names its list by its kind.
TVEKFlightLoopRecord* FindLoop(const void* handle) {
    if (TVEKFlightLoopRecord* loop = gLoops.early.Find(handle)) return loop;
    if (TVEKFlightLoopRecord* loop = gLoops.late.Find(handle)) return loop;
    return gLoops.unserved.Find(handle);
}

void RemoveLoop(TVEKFlightLoopRecord* loop) {
    if (loop->phase == TVEK_FLIGHT_LOOP_PHASE_EARLY)
        gLoops.early.Remove(loop);
    else if (loop->phase == TVEK_FLIGHT_LOOP_PHASE_LATE)
        gLoops.late.Remove(loop);
    else
        gLoops.unserved.Remove(loop);
}

// A live (or, during a pass, just removed) loop that the calling plugin
// owns. A handle that is no loop is ignored; one that another plugin owns is
// reported.
TVEKFlightLoopRecord* OwnLoop(TVEKFlightLoopID handle, const char* notOwned) {
    TVEKFlightLoopRecord* loop = FindLoop(handle);
    if (!loop) return nullptr;
    if (loop->owner != gDispatchedPlugin) {
        TVEKSendError(notOwned);
        return nullptr;
    }
    return loop;
}

bool Matches(const TVEKFlightLoopRecord& loop, TVEKFlightLoop_f callback, void* refcon) {
    return loop.callback == callback && loop.refcon == refcon;
}

// One pass over one phase's list: every due loop of an enabled owner is
// called, newest first.
template <typename List>
void RunPass(List& loops, int phase, float now) {
    const auto pass = static_cast<float>(gLoops.lastCallNumber);
    // Nothing can be due before the earliest due point.
    if (!(now >= gLoops.earliestTime[phase]) && !(pass >= gLoops.earliestPass[phase])) return;
    gLoops.earliestTime[phase] = kNothingDue;
    gLoops.earliestPass[phase] = kNothingDue;
    StDispatchRun run(TVEK_CALL_FLIGHT_LOOP);
    for (TVEKFlightLoopRecord* loop : loops.LiveRecords()) {
        const bool due = now >= loop->dueTime || pass >= loop->duePass;
        // A disabled owner's loop is left as it is, so it stays due and its
        // first call after enabling reports the whole time it was off.
        if (due && run.Dispatch(loop->owner, [&] {
                loop->interval = loop->callback(now - loop->lastCallTime, now,
                                                gLoops.lastCallNumber, loop->refcon);
            })) {
            // Still allocated even if the callback removed it: the walk keeps it.
            loop->lastCallTime = now;
            loop->lastCallCycle = gLoops.lastCallNumber;
            WorkOutDue(*loop);
        }
        LowerEarliest(phase, *loop);
    }
}

}  // namespace

// ---- Time ----------------------------------------------------------------------

TVEK_API int TVEKGetCycleNumber(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    return gLoops.lastCallNumber;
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
        RemoveLoop(loop);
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
    // The newest match of all phases, dead ones included, as one list of
    // every loop would meet it first.
    TVEKFlightLoopRecord* newest = nullptr;
    ForEachList([&](auto& loops) {
        for (TVEKFlightLoopRecord* loop : loops.AllRecords())
            if (Matches(*loop, callback, refcon)) {
                if (!newest || loop->made > newest->made) newest = loop;
                break;
            }
    });
    if (newest) RemoveLoop(newest);
}

TVEK_API void TVEKSetFlightLoopCallbackInterval(TVEKFlightLoop_f callback, float interval,
                                                int relativeToNow, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    ForEachList([&](auto& loops) {
        for (TVEKFlightLoopRecord* loop : loops.AllRecords())
            if (Matches(*loop, callback, refcon)) Reschedule(*loop, interval, relativeToNow);
    });
}

// ---- Processing --------------------------------------------------------------------

int TVEKDoFlightLoopProcessing(float now, int phaseArgument) {
    const int phase = phaseArgument == 0 ? TVEK_FLIGHT_LOOP_PHASE_EARLY
                                         : TVEK_FLIGHT_LOOP_PHASE_LATE;
    // Wraps instead of overflowing after 2^31 passes.
    gLoops.lastCallNumber = static_cast<int>(static_cast<unsigned>(gLoops.lastCallNumber) + 1u);
    if (phase == TVEK_FLIGHT_LOOP_PHASE_EARLY)
        RunPass(gLoops.early, 0, now);
    else
        RunPass(gLoops.late, 1, now);
    // After the walk, so that the reload never runs inside a plugin's call.
    if (gScheduleReload) TVEKReloadPluginsInternal();
    return 1;
}

void TVEKProcessingCleanupHook(int plugin) {
    ForEachList([plugin](auto& loops) { loops.RemoveOwnedBy(plugin); });
}

void TVEKProcessingCountRegistrations(int plugin, int* counts) {
    ForEachList([&](auto& loops) { counts[TVEK_REG_FLIGHT_LOOP] += loops.CountOwnedBy(plugin); });
}
