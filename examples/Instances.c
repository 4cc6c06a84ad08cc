/*
 * Instances: objects that the simulator draws by itself, in plain C. It shows
 *  - creating instances of a loaded object once, with the names of the
 *    datarefs that the object's animations read (a list ended by NULL);
 *  - moving them from a flight loop with TVEKInstanceSetPosition, which also
 *    brings one value per dataref name; there is no drawing call;
 *  - that disabling the plugin leaves its instances where they are (the
 *    simulator is told), and that they need not be made again on enable;
 *  - giving everything back at stop: the instances first, then the object
 *    they show (the library would do both, in that order, for a plugin that
 *    forgot).
 * Two tugs drive round a circle on opposite sides, wheels turning, beacons
 * blinking. It is installed as Resources/plugins/Instances.tvk.
 */
#include <TVEK/TVEKInstance.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>
#include <TVEK/TVEKUtilities.h>

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

#define TUG_COUNT 2
/* The circle the tugs drive round, in local metres, and their speed. */
#define CENTRE_X 250.0f
#define CENTRE_Y 100.0f
#define CENTRE_Z -300.0f
#define RADIUS 40.0f
#define DEGREES_PER_SECOND 30.0f
#define WHEEL_DEGREES_PER_SECOND 720.0f
/* Beacons are on for half of each period. */
#define BEACON_PERIOD 1.0f
#define PI_F 3.14159265f

/* The object's animated values, in the order TVEKInstanceSetPosition's data
   brings them. */
static const char* s_datarefs[] = {"tvek/examples/instances/wheel_angle",
                                   "tvek/examples/instances/beacon_on", NULL};
enum { WHEEL_ANGLE, BEACON_ON, VALUE_COUNT };

static TVEKObjectRef s_tug = NULL;
static TVEKInstanceRef s_tugs[TUG_COUNT];
static int s_moves = 0;

static float DriveRound(float sinceLastCall, float elapsedTime, int counter, void* refcon) {
    int i;
    (void)sinceLastCall;
    (void)counter;
    (void)refcon;
    for (i = 0; i < TUG_COUNT; ++i) {
        const float degrees = DEGREES_PER_SECOND * elapsedTime + 360.0f * (float)i / TUG_COUNT;
        const float radians = degrees * PI_F / 180.0f;
        TVEKDrawInfo_t at;
        float values[VALUE_COUNT];
        memset(&at, 0, sizeof at);
        at.structSize = (int)sizeof at;
        at.x = CENTRE_X + RADIUS * sinf(radians);
        at.y = CENTRE_Y;
        at.z = CENTRE_Z - RADIUS * cosf(radians);
        at.heading = fmodf(degrees + 90.0f, 360.0f); /* along the circle */
        values[WHEEL_ANGLE] = fmodf(WHEEL_DEGREES_PER_SECOND * elapsedTime, 360.0f);
        values[BEACON_ON] = fmodf(elapsedTime, BEACON_PERIOD) < BEACON_PERIOD / 2 ? 1.0f : 0.0f;
        TVEKInstanceSetPosition(s_tugs[i], &at, values);
    }
    if (s_moves++ == 0) Log("Instances: the tugs are moving\n");
    return -1.0f; /* every frame */
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Instances");
    strcpy(outSignature, "tvek.examples.instances");
    strcpy(outDescription, "Example plugin: two tugs that the simulator draws by itself.");
    return 1;
}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    int i;
    /* Instances outlive a disable, so make them only once. */
    if (s_tug) {
        Log("Instances: enabled again, the tugs are still there\n");
        return 1;
    }
    s_tug = TVEKLoadObject("lib/airport/vehicles/tug.obj");
    if (!s_tug) {
        Log("Instances: no tug object, nothing to drive\n");
        return 1;
    }
    for (i = 0; i < TUG_COUNT; ++i) s_tugs[i] = TVEKCreateInstance(s_tug, s_datarefs);
    TVEKRegisterFlightLoopCallback(DriveRound, -1.0f, NULL);
    Log("Instances: %d tugs created\n", TUG_COUNT);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {
    /* The flight loop is withheld while disabled; the tugs stand still. */
    Log("Instances: disabled after %d moves\n", s_moves);
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    int i;
    if (!s_tug) return;
    TVEKUnregisterFlightLoopCallback(DriveRound, NULL);
    for (i = 0; i < TUG_COUNT; ++i) TVEKDestroyInstance(s_tugs[i]);
    TVEKUnloadObject(s_tug);
    s_tug = NULL;
    Log("Instances: stopped after %d moves\n", s_moves);
}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
