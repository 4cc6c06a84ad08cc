/*
 * Readout: reading datarefs, in plain C. It shows
 *  - finding a dataref once, by name, and keeping the handle: reads through
 *    a handle cost no lookup, so a plugin may read on every frame;
 *  - reading bytes: the library's build, which the library writes into the
 *    simulator's "sim/version/tvek_build_string" at start-up;
 *  - asking which kinds a dataref offers before reading it: reads never
 *    convert, a float read through TVEKGetDatai gives 0;
 *  - reading a value that another plugin publishes (Stopwatch), on every
 *    frame from a flight loop. Such a value reads as 0 while its publisher
 *    is not enabled yet: plugins are enabled one after the other, and this
 *    loose library comes before Stopwatch.
 * It is installed as Resources/plugins/Readout.tvk.
 */
#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleDataRefs.h"
#include "ExampleLog.h"

static TVEKDataRef s_elapsed = NULL;

static void ShowBuild(void) {
    TVEKDataRef build = TVEKFindDataRef("sim/version/tvek_build_string");
    char text[256];
    int copied;
    if (!build || !(TVEKGetDataRefTypes(build) & TVEK_TYPE_DATA)) {
        Log("Readout: this simulator does not publish the build string\n");
        return;
    }
    copied = TVEKGetDatab(build, text, 0, (int)sizeof text - 1);
    text[copied > 0 ? copied : 0] = '\0';
    Log("Readout: the plugin library was built %s\n", text);
}

static void ShowStopwatch(void) {
    if (!s_elapsed) return;
    Log("Readout: the stopwatch reads %.2f s\n", (double)TVEKGetDataf(s_elapsed));
}

static float ReadEachFrame(float sinceLastCall, float elapsedTime, int counter, void* refcon) {
    (void)sinceLastCall;
    (void)elapsedTime;
    (void)counter;
    (void)refcon;
    ShowStopwatch();
    return -1.0f; /* the next pass of this loop's phase: once per frame */
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Readout");
    strcpy(outSignature, "tvek.examples.readout");
    strcpy(outDescription, "Example plugin: reads datarefs that others publish.");
    /* Called only while this plugin is enabled. */
    TVEKRegisterFlightLoopCallback(ReadEachFrame, -1.0f, NULL);
    return 1;
}

/* What a plugin registers it removes again, at the latest here. */
TVEK_PLUGIN_EXPORT void TvekPluginStop(void) { TVEKUnregisterFlightLoopCallback(ReadEachFrame, NULL); }

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    ShowBuild();
    /* Every plugin has been started by now, so Stopwatch has published. */
    s_elapsed = TVEKFindDataRef(EXAMPLE_STOPWATCH_ELAPSED);
    if (!s_elapsed || !(TVEKGetDataRefTypes(s_elapsed) & TVEK_TYPE_FLOAT)) {
        Log("Readout: no stopwatch to read\n");
        s_elapsed = NULL;
    }
    ShowStopwatch();
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
