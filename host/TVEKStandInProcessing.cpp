// Processing: the clock and the frame's events, which run the flight loops.
#include "TVEKStandInSlots.h"

namespace tvek_host {

namespace {
// The frame's events, in the order a simulator sends them.
constexpr int kEventFlightLoops = 0;
// The numbers are event codes, not an order: RunFrames sends 10 before 9.
constexpr int kEventLateFlightLoops = 10;
constexpr int kEventHeldCommands = 9;
}  // namespace

struct ProcessingSlots {
    static float GetElapsedTime() {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0.0f;
        host->Record(TVEK_STANDIN_SLOT(getElapsedTime), {});
        return host->ElapsedTime();
    }
};

void FillProcessingSlots(TVEKHostHooks& h) { h.getElapsedTime = &ProcessingSlots::GetElapsedTime; }

void StandInHost::RunFrames(int frames, float dt) {
    for (int frame = 0; frame < frames; ++frame) {
        // The clock moves before the events, so flight loops already see this frame's time. While
        // paused, the running time goes on and only the flight time stands still.
        elapsed_ += dt;
        sim_.runningTime = elapsed_;
        sim_.framePeriod = dt;
        if (!sim_.paused) sim_.flightTime += dt;
        TVEKEventHook(kEventFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventLateFlightLoops, 0, elapsed_);
        TVEKEventHook(kEventHeldCommands, 0, elapsed_);
        ContinueHeldCommands();
        ProposeCamera();
        // Counted after the events, so a load asked for in a flight loop carries the old count.
        // With asyncLoadFrames_ at 1, a load asked for at count 5 is done when the count becomes
        // 6, at the end of the same frame; with 2 it waits one frame more. A negative setting
        // leaves loads queued.
        ++frames_;
        if (asyncLoadFrames_ >= 0) {
            // Due loads are collected first and their routines called afterwards, because a
            // routine that asks for another load would change asyncLoads_ during the erase.
            std::vector<AsyncLoad> due;
            std::erase_if(asyncLoads_, [&](const AsyncLoad& load) {
                if (frames_ - load.frame < asyncLoadFrames_) return false;
                due.push_back(load);
                return true;
            });
            CompleteLoads(due, false);
        }
    }
}

}  // namespace tvek_host
