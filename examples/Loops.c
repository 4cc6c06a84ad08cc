/*
 * Loops: periodic work in flight loops, in plain C. It shows
 *  - a loop scheduled in seconds of simulator time, created with
 *    TVEKCreateFlightLoop for the frame's late pass and destroyed by handle;
 *  - a loop counted in processing passes, registered by its callback with
 *    TVEKRegisterFlightLoopCallback and unregistered the same way;
 *  - that the callback's result schedules its next call;
 *  - the pass counter and the simulator clock (TVEKGetCycleNumber,
 *    TVEKGetElapsedTime).
 * The loops live while the plugin is enabled; a disabled plugin's loops would
 * merely be withheld, but a plugin that is off should not keep work pending.
 * It is installed as Resources/plugins/Loops.tvk.
 */
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* Every tenth of a second of simulator time. */
#define TICK_SECONDS 0.1f
/* Every pass of its phase: -1 asks for the next pass, whichever phase runs it. */
#define EVERY_PASS (-1.0f)
/* The pass-counted loop says something every this many calls. */
#define REPORT_EVERY 2

static TVEKFlightLoopID s_ticker;
static int s_passCalls;

static float Ticker(float sinceLastCall, float elapsedTime, int counter, void* refcon) {
    (void)refcon;
    Log("Loops: tick at %.2f s, %.2f s after the last, pass %d\n", elapsedTime, sinceLastCall,
        counter);
    return TICK_SECONDS; /* counted from this call */
}

static float PassCounter(float sinceLastCall, float elapsedTime, int counter, void* refcon) {
    int* calls = (int*)refcon;
    (void)sinceLastCall;
    (void)elapsedTime;
    if (++*calls % REPORT_EVERY == 0)
        Log("Loops: %d calls of the pass loop, now at pass %d\n", *calls, counter);
    return EVERY_PASS;
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Loops");
    strcpy(outSignature, "tvek.examples.loops");
    strcpy(outDescription, "Example plugin: flight loops by seconds and by passes.");
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    TVEKFlightLoopParams params;
    params.structSize = sizeof params;
    params.phase = TVEK_FLIGHT_LOOP_PHASE_LATE;
    params.callback = Ticker;
    params.refcon = NULL;
    s_ticker = TVEKCreateFlightLoop(&params);
    /* Created unscheduled; relative to now, the first tick is one interval away. */
    TVEKScheduleFlightLoop(s_ticker, TICK_SECONDS, 1);

    s_passCalls = 0;
    TVEKRegisterFlightLoopCallback(PassCounter, EVERY_PASS, &s_passCalls);
    Log("Loops: enabled at %.2f s, pass %d\n", TVEKGetElapsedTime(), TVEKGetCycleNumber());
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {
    TVEKDestroyFlightLoop(s_ticker);
    s_ticker = NULL;
    TVEKUnregisterFlightLoopCallback(PassCounter, &s_passCalls);
    Log("Loops: disabled after %d calls of the pass loop\n", s_passCalls);
}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
