/*
 * TVEKProcessing.h: time, and work that runs as the simulator's frames go by.
 *
 * The simulator keeps its own clock: the elapsed simulator time in seconds.
 * It is the clock by which periodic plugin work is scheduled, so read it
 * here rather than from the operating system when timing that work.
 *
 * Periodic work is done in flight loops: callbacks that the library calls
 * from the simulator's frame. Twice per frame the library makes one
 * processing pass, one per phase; each pass advances the pass counter and
 * calls the loops of its phase that are due. A loop is scheduled either in
 * seconds of simulator time or in passes, and from then on its callback
 * decides, by what it returns, when it is called next.
 */
#ifndef TVEK_PROCESSING_H
#define TVEK_PROCESSING_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Time ------------------------------------------------------------------ */

/* Seconds of simulator time since the simulator started. */
TVEK_API float TVEKGetElapsedTime(void);

/* The number of the current processing pass, counted from 1 over both
   phases; between passes, the number of the last one. Inside a flight loop
   callback it equals the callback's counter argument. */
TVEK_API int TVEKGetCycleNumber(void);

/* ---- Flight loops ------------------------------------------------------------ */

/* A flight loop, as TVEKCreateFlightLoop returns it. */
typedef void* TVEKFlightLoopID;

/* Which of the frame's two passes serves a loop. */
typedef int TVEKFlightLoopPhaseType;
#define TVEK_FLIGHT_LOOP_PHASE_EARLY 0 /* the frame's first pass */
#define TVEK_FLIGHT_LOOP_PHASE_LATE 1  /* the frame's second pass */

/*
 * A flight loop callback.
 *   elapsedSinceLastCall  simulator seconds since this loop was last called
 *                         (or created, or rescheduled relative to now); after
 *                         the plugin was disabled, the whole time it was off
 *   elapsedTime           the simulator time of this pass
 *   counter               the number of this pass (TVEKGetCycleNumber)
 *   refcon                the reference constant given at creation
 * Returns when to be called next:
 *   > 0  after that many seconds;
 *   < 0  after that many passes, the passes of both phases counted: with two
 *        passes per frame, -1 and -2 mean every frame, -3 every other frame;
 *   0    not again until the loop is scheduled anew.
 * The callback may create, schedule and destroy loops, its own included.
 */
typedef float (*TVEKFlightLoop_f)(float elapsedSinceLastCall, float elapsedTime, int counter,
                                  void* refcon);

/* What TVEKCreateFlightLoop needs. Set structSize to sizeof(TVEKFlightLoopParams). */
typedef struct TVEKFlightLoopParams {
    int32_t structSize;            /* 24 */
    TVEKFlightLoopPhaseType phase; /* TVEK_FLIGHT_LOOP_PHASE_EARLY or _LATE */
    TVEKFlightLoop_f callback;
    void* refcon;                  /* handed back to the callback */
} TVEKFlightLoopParams;

/* Creates a loop owned by the calling plugin. It is not called until it is
   scheduled. Wrong parameters are reported to the plugin's error callback;
   the loop is made all the same (one with another phase or without a callback
   is never called). A null params creates nothing and returns null. */
TVEK_API TVEKFlightLoopID TVEKCreateFlightLoop(const TVEKFlightLoopParams* params);

/* Sets the loop's interval (read like the callback's result). With
   relativeToNow non-zero a seconds interval counts from now, otherwise from
   the loop's last call, so a loop last called longer ago than the interval
   runs at the next pass. Intervals in passes always count from the last call.
   Only the owner may schedule its loop; a handle that is not a live loop is
   ignored. */
TVEK_API void TVEKScheduleFlightLoop(TVEKFlightLoopID loop, float interval, int relativeToNow);

/* Destroys the owner's loop; from inside a pass it is not called again. A
   handle that is not a live loop is ignored. */
TVEK_API void TVEKDestroyFlightLoop(TVEKFlightLoopID loop);

/* The same loops, keyed by their callback and reference constant. Registering
   creates an early-phase loop and schedules it; registering a pair twice makes
   two loops. Unregistering destroys the first loop with that pair. Setting the
   interval schedules every loop with that pair, whoever owns it. A pair that
   matches no loop changes nothing. */
TVEK_API void TVEKRegisterFlightLoopCallback(TVEKFlightLoop_f callback, float interval,
                                             void* refcon);
TVEK_API void TVEKUnregisterFlightLoopCallback(TVEKFlightLoop_f callback, void* refcon);
TVEK_API void TVEKSetFlightLoopCallbackInterval(TVEKFlightLoop_f callback, float interval,
                                                int relativeToNow, void* refcon);

TVEK_END_DECLS

/* The record's layout is part of the interface. */
TVEK_STATIC_ASSERT(TVEKFlightLoopParamsPhaseAt4, offsetof(TVEKFlightLoopParams, phase) == 4);
TVEK_STATIC_ASSERT(TVEKFlightLoopParamsCallbackAt8, offsetof(TVEKFlightLoopParams, callback) == 8);
TVEK_STATIC_ASSERT(TVEKFlightLoopParamsRefconAt16, offsetof(TVEKFlightLoopParams, refcon) == 16);
TVEK_STATIC_ASSERT(TVEKFlightLoopParamsSize24, sizeof(TVEKFlightLoopParams) == 24);

#endif
