/*
 * Scenery: terrain probes and objects, in plain C. It shows
 *  - probing the terrain below a point with a probe made once and reused,
 *    and reading the result record (structSize set first);
 *  - loading one object at once and another in the background: the second
 *    arrives in a callback some frames later, with this plugin current, and
 *    only from then on is it this plugin's to draw and unload;
 *  - drawing both where the probe found the ground, several copies per call;
 *  - an error callback, which is what makes the library check each draw
 *    (ownership, record sizes): worth it while developing;
 *  - giving everything back at stop (the library would otherwise do it).
 * A real plugin draws from the simulator's drawing phase; this one draws from
 * its flight loop to stay within this family's calls.
 * It is installed as Resources/plugins/Scenery.tvk.
 */
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* Where the objects stand, in local metres. */
#define SITE_X 250.0f
#define SITE_Z -300.0f

static TVEKProbeRef s_probe = NULL;
static TVEKObjectRef s_beacon = NULL;
static TVEKObjectRef s_windsock = NULL;
static int s_drawn = 0; /* frames drawn */
static int s_windsockDrawn = 0;

static void ReportMisuse(const char* message) { Log("Scenery: the library says: %s\n", message); }

/* The background load's result. The windsock is not ours yet while we are
   in here: it is once this returns. */
static void WindsockLoaded(TVEKObjectRef object, void* refcon) {
    (void)refcon;
    if (!object) {
        Log("Scenery: the windsock could not be loaded\n");
        return;
    }
    s_windsock = object;
    Log("Scenery: the windsock has arrived\n");
}

/* The ground below the site, or 0 when the probe finds none. */
static int FindGround(float* outY) {
    TVEKProbeInfo_t info;
    memset(&info, 0, sizeof info);
    info.structSize = (int)sizeof info;
    if (TVEKProbeTerrainXYZ(s_probe, SITE_X, 1000.0f, SITE_Z, &info) != TVEK_PROBE_HIT) return 0;
    *outY = info.location[1];
    if (s_drawn == 0)
        Log("Scenery: ground at %.1f m%s, normal (%.2f, %.2f, %.2f)\n", (double)info.location[1],
            info.isWater ? " (water)" : "", (double)info.normal[0], (double)info.normal[1],
            (double)info.normal[2]);
    return 1;
}

static void Place(TVEKDrawInfo_t* at, float x, float y, float z, float heading) {
    at->structSize = (int)sizeof *at;
    at->x = x;
    at->y = y;
    at->z = z;
    at->pitch = 0.0f;
    at->heading = heading;
    at->roll = 0.0f;
}

static float DrawEachFrame(float sinceLastCall, float elapsedTime, int counter, void* refcon) {
    TVEKDrawInfo_t beacons[2];
    TVEKDrawInfo_t windsock;
    float ground;
    (void)sinceLastCall;
    (void)elapsedTime;
    (void)counter;
    (void)refcon;
    if (!FindGround(&ground)) return -1.0f;
    /* Two beacons in one call, the windsock once it has arrived. */
    Place(&beacons[0], SITE_X - 20.0f, ground, SITE_Z, 0.0f);
    Place(&beacons[1], SITE_X + 20.0f, ground, SITE_Z, 180.0f);
    if (s_beacon) TVEKDrawObjects(s_beacon, 2, beacons, 1, 1);
    if (s_drawn++ == 0) Log("Scenery: drawing the beacons\n");
    if (s_windsock) {
        Place(&windsock, SITE_X, ground, SITE_Z + 30.0f, 270.0f);
        TVEKDrawObjects(s_windsock, 1, &windsock, 1, 1);
        if (!s_windsockDrawn) Log("Scenery: drawing the windsock too\n");
        s_windsockDrawn = 1;
    }
    return -1.0f; /* every frame */
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Scenery");
    strcpy(outSignature, "tvek.examples.scenery");
    strcpy(outDescription, "Example plugin: probes the terrain and draws objects on it.");
    TVEKSetErrorCallback(ReportMisuse);
    return 1;
}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    /* Probes and objects outlive a disable, so make them only once. */
    if (!s_probe) s_probe = TVEKCreateProbe(TVEK_PROBE_VERTICAL);
    if (!s_beacon) {
        s_beacon = TVEKLoadObject("lib/airport/beacon.obj");
        Log("Scenery: %s\n", s_beacon ? "the beacon is loaded" : "no beacon");
        TVEKLoadObjectAsync("lib/airport/windsock.obj", WindsockLoaded, NULL);
        TVEKRegisterFlightLoopCallback(DrawEachFrame, -1.0f, NULL);
    }
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    TVEKUnregisterFlightLoopCallback(DrawEachFrame, NULL);
    if (s_windsock) TVEKUnloadObject(s_windsock);
    if (s_beacon) TVEKUnloadObject(s_beacon);
    TVEKDestroyProbe(s_probe);
    s_windsock = s_beacon = NULL;
    s_probe = NULL;
    Log("Scenery: stopped after %d frames\n", s_drawn);
}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
