/*
 * The profile benchmark's plugin: a flight loop and a draw callback that each
 * do a fixed amount of arithmetic every frame. Copies of the one build at
 * different paths are different plugins: the signature is the file's path.
 */
#define _GNU_SOURCE
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

/* About two microseconds of work a call. */
#define WORK_STEPS 2000

static volatile unsigned s_sink;

static void Work(void) {
    unsigned value = s_sink;
    for (int i = 0; i < WORK_STEPS; ++i) value = value * 1664525u + 1013904223u;
    s_sink = value;
}

static float EveryFrame(float sinceLast, float elapsed, int counter, void* refcon) {
    (void)sinceLast;
    (void)elapsed;
    (void)counter;
    (void)refcon;
    Work();
    return -1.0f;
}

static int Draw(TVEKDrawingPhase phase, int isBefore, void* refcon) {
    (void)phase;
    (void)isBefore;
    (void)refcon;
    Work();
    return 1;
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    Dl_info info;
    const char* path = dladdr((void*)&Work, &info) && info.dli_fname ? info.dli_fname : "?";
    const char* slash = strrchr(path, '/');
    snprintf(outName, 256, "%s", slash ? slash + 1 : path);
    snprintf(outSignature, 256, "profile-bench:%s", path);
    snprintf(outDescription, 256, "Works in a flight loop and a draw callback");
    TVEKRegisterFlightLoopCallback(EveryFrame, -1.0f, NULL);
    TVEKRegisterDrawCallback(Draw, TVEK_PHASE_WINDOWS, 0, NULL);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    TVEKUnregisterFlightLoopCallback(EveryFrame, NULL);
    TVEKUnregisterDrawCallback(Draw, TVEK_PHASE_WINDOWS, 0, NULL);
}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }
TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}
TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
