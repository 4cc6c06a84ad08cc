/*
 * Traffic: takes over the simulator's other aircraft, in plain C. It shows
 *  - asking for the other aircraft with a model for each of the first few
 *    planes (TVEKAcquirePlanes), and waiting politely when another plugin
 *    owns them: the callback runs once they are released;
 *  - limiting how many aircraft the simulator keeps active
 *    (TVEKSetActiveAircraftCount);
 *  - flying one plane itself: switching the simulator's piloting of it off
 *    (TVEKDisableAIForPlane);
 *  - the queries open to every plugin (TVEKCountAircraft,
 *    TVEKGetNthAircraftModel);
 *  - losing the aircraft when disabled, without a call of its own.
 * It is installed as Resources/plugins/Traffic.tvk. tvek-host prints the
 * models the simulator loads for the planes and how many it handles.
 */
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* The user's aircraft and four others. */
#define TRAFFIC_ACTIVE 5
/* The plane this plugin flies itself. */
#define TRAFFIC_OWN_PLANE 1
#define TRAFFIC_MODEL_SIZE 600

/* Entry i is the model for plane i; entry 0 stands for the user's aircraft,
   which the list never changes. */
static const char* const kModelFiles[] = {"", "Traffic/Jet/jet.acf", "Traffic/Prop/prop.acf",
                                          "Traffic/Jet/jet.acf"};
#define TRAFFIC_MODEL_COUNT (sizeof kModelFiles / sizeof kModelFiles[0])

static char s_modelPaths[TRAFFIC_MODEL_COUNT][TRAFFIC_MODEL_SIZE];
static const char* s_models[TRAFFIC_MODEL_COUNT + 1]; /* NULL-terminated */
static int s_owning;

static void BuildModelList(void) {
    char system[TVEK_PATH_BUFFER_SIZE];
    size_t i;
    TVEKGetSystemPath(system);
    for (i = 0; i < TRAFFIC_MODEL_COUNT; ++i) {
        if (kModelFiles[i][0])
            snprintf(s_modelPaths[i], sizeof s_modelPaths[i], "%sAircraft/%s", system,
                     kModelFiles[i]);
        else
            s_modelPaths[i][0] = '\0';
        s_models[i] = s_modelPaths[i];
    }
    s_models[TRAFFIC_MODEL_COUNT] = NULL;
}

static void TakeOver(void) {
    int total = 0, active = 0;
    TVEKPluginID controller = TVEK_NO_PLUGIN_ID;
    s_owning = 1;
    TVEKSetActiveAircraftCount(TRAFFIC_ACTIVE);
    TVEKDisableAIForPlane(TRAFFIC_OWN_PLANE);
    TVEKCountAircraft(&total, &active, &controller);
    Log("Traffic: took the other aircraft: %d of %d active, controlled by plugin %d\n", active,
        total, controller);
}

static int TryToTakeOver(void);

/* Another plugin has released the aircraft: try again. */
static void PlanesAvailable(void* refcon) {
    (void)refcon;
    Log("Traffic: the other aircraft are free again\n");
    TryToTakeOver();
}

static int TryToTakeOver(void) {
    if (TVEKAcquirePlanes(s_models, PlanesAvailable, NULL)) {
        TakeOver();
        return 1;
    }
    Log("Traffic: another plugin owns the other aircraft; waiting for them\n");
    return 0;
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Traffic");
    strcpy(outSignature, "tvek.examples.traffic");
    strcpy(outDescription, "Example plugin: takes over the other aircraft.");
    TVEKEnableFeature("TVEK_USE_NATIVE_PATHS", 1);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    char file[TVEK_PATH_BUFFER_SIZE], path[TVEK_PATH_BUFFER_SIZE];
    TVEKGetNthAircraftModel(0, file, path);
    Log("Traffic: the user flies %s\n", file[0] ? file : "(no aircraft)");
    BuildModelList();
    TryToTakeOver();
    return 1;
}

/* Nothing to release: before this runs, the library has taken the aircraft
   back from the disabled plugin, switched the simulator's piloting of every
   plane on again and told the plugins waiting for them. A plugin done with
   the aircraft while it stays enabled calls TVEKReleasePlanes itself. */
TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {
    if (s_owning) Log("Traffic: the other aircraft went back with the disable\n");
    s_owning = 0;
}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
