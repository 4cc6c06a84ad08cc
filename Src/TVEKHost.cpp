// The host interface: the host's callback table, the entry points the host
// calls, and the exports that reach one host slot with a small change of
// arguments. The pure pass-throughs are generated in TVEKPassThrough.S.

#include "TVEKPrivate.h"

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKNavigation.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <cstdio>
#include <cstring>
#include <iterator>

extern "C" {
const TVEKHostHooks* gHooks = nullptr;
}
void* gSelf = nullptr;

// ---- Start-up and shutdown -------------------------------------------------

TVEK_API int TVEKInitializePlugins(const char* systemPath, const TVEKHostHooks* hooks,
                                   void* hostHandle) {
    gHooks = hooks;
    gSelf = hostHandle;
    std::strcpy(gDirSeparator, "/");
    TVEKInitMenus();
    // The library's build, into the host's dataref when the host publishes it.
    if (TVEKDataRef build = TVEKFindDataRef("sim/version/tvek_build_string")) {
        char text[256];
        std::snprintf(text, sizeof text, "%s %s", __DATE__, __TIME__);
        TVEKSetDatab(build, text, 0, static_cast<int>(std::strlen(text)) + 1);
    }
    TVEKFindAndLoadPlugins(systemPath ? systemPath : "");
    TVEKEnableAllPlugins();
    return 20;
}

TVEK_API void TVEKShutdownPlugins(void) {
    TVEKDisableAllPlugins();
    TVEKUnloadPlugins();
}

// ---- Events ----------------------------------------------------------------

namespace {

constexpr int kFlightLoopPhase0 = 0;
constexpr int kFlightLoopPhase1 = 10;

int FrameStart(intptr_t, float time) {
    TVEKDoRepeatedButtons();
    return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase0);
}

int FlightLoopsPhase1(intptr_t, float time) {
    return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase1);
}

// Only the user's aircraft (index 0) brings plugins of its own.
int LoadUserAircraftPlugins(intptr_t aircraft, float) {
    if (aircraft != 0) return 1;
    if (const auto folder = TVEKUserAircraftFolder()) {
        TVEKFindAndLoadAcfPlugins(folder->c_str());
        TVEKEnableACFPlugins();
    }
    return 1;
}

int ReleaseShortTermCamera(intptr_t, float) {
    TVEKReleaseCamera();
    return 1;
}

int UnloadUserAircraftPlugins(intptr_t aircraft, float) {
    if (aircraft != 0) return 1;
    TVEKDisableACFPlugins();
    TVEKUnloadAcfPlugin();
    return 1;
}

int RepeatHeldCommands(intptr_t, float) {
    TVEKCommandRepeatHook();
    return 1;
}

int LoadSceneryPlugins(intptr_t sceneryPath, float) {
    if (const char* path = reinterpret_cast<const char*>(sceneryPath))
        TVEKFindAndLoadSceneryPlugins(path);
    return 1;
}

// What each host event does: first the message relayed to every plugin (0:
// none), with the event's parameter or 0, then the action, whose result the
// host gets (1 without an action).
struct EventRow {
    int message;
    bool relayParameter;
    int (*action)(intptr_t parameter, float time);
};

constexpr EventRow kEvents[] = {
    /* 0 */ {0, false, &FrameStart},
    /* 1 */ {0, false, &ReleaseShortTermCamera},
    /* 2 */ {101, false, nullptr},
    /* 3 */ {102, true, &LoadUserAircraftPlugins},
    /* 4 */ {103, false, nullptr},
    /* 5 */ {0, false, nullptr},
    /* 6 */ {104, false, nullptr},
    /* 7 */ {105, false, nullptr},
    /* 8 */ {106, true, &UnloadUserAircraftPlugins},
    /* 9 */ {0, false, &RepeatHeldCommands},
    /* 10 */ {0, false, &FlightLoopsPhase1},
    /* 11 */ {107, false, nullptr},
    /* 12 */ {0, false, &LoadSceneryPlugins},
    /* 13 */ {108, true, nullptr},
    /* 14 */ {109, true, nullptr},
    /* 15 */ {110, true, nullptr},
};

// Host notifications reach the plugins with the host as sender.
void RelayToPlugins(int message, intptr_t value) {
    StDispatchCallback host(0);
    TVEKSendMessageToPlugin(-1, message, reinterpret_cast<void*>(value));
}

}  // namespace

TVEK_API int TVEKEventHook(int event, intptr_t parameter, float time) {
    // Unsigned, so that negative events are unknown ones.
    const auto index = static_cast<unsigned>(event);
    if (index >= std::size(kEvents)) return 1;
    const EventRow& row = kEvents[index];
    if (row.message) RelayToPlugins(row.message, row.relayParameter ? parameter : 0);
    return row.action ? row.action(parameter, time) : 1;
}

// ---- Commands ----------------------------------------------------------------

// Called around the host's own handling of a command: before != 0 ahead of it.
TVEK_API int TVEKCommandHook(void* command, int begin, int end, int before) {
    return TVEKDispatchCommandHook(command, begin, end, before);
}

// ---- Camera ------------------------------------------------------------------

TVEK_API int TVEKCameraHook(float* x, float* y, float* z, float* pitch, float* heading,
                            float* roll, float* zoom) {
    return TVEKAdjustCamera(x, y, z, pitch, heading, roll, zoom);
}

// ---- Menus -------------------------------------------------------------------

TVEK_API int TVEKMenuHook(int hostItemID) { return TVEKHandleMenuItemPick(hostItemID); }

TVEK_API int TVEKCheckMenuHook(void* hostMenu, int position, int* checkMark) {
    return TVEKHandleMenuItemCheck(hostMenu, position, checkMark);
}

TVEK_API int TVEKMenuItemEnabled(void* hostMenu, int position) {
    return TVEKHandleMenuItemEnable(hostMenu, position);
}

// ---- Planes ------------------------------------------------------------------

TVEK_API void TVEKUpdatePlaneNameAndPath(int plane, char* name, char* path) {
    TVEKHandleUpdatePlaneNameAndPath(plane, name, path);
}

TVEK_API int TVEKGetNumberPlanesToHandle(int aircraftCount, int flag) {
    return TVEKHandleGetNumberPlanesToHandle(aircraftCount, flag);
}

// ---- Maps ------------------------------------------------------------------------

TVEK_API int TVEKNeedsMapLayerDrawingHooks(void) { return TVEKMapNeedsLayerDrawingHooks(); }

TVEK_API void TVEKDoMapLayerDrawingHook(void* layer, float* bounds, float zoom,
                                        float mapUnitsPerUserInterfaceUnit, int mapStyle,
                                        void* projection) {
    TVEKMapDoLayerDrawingHook(layer, bounds, zoom, mapUnitsPerUserInterfaceUnit, mapStyle,
                              projection);
}

TVEK_API void TVEKDoMapLayerPrepareCacheHook(void* layer, float* bounds, void* projection) {
    TVEKMapDoLayerPrepareCacheHook(layer, bounds, projection);
}

// The host deleted the layer on its side, usually with its map.
TVEK_API void TVEKMapLayerWillBeDeleted(void* layer) { TVEKMapDoLayerWillBeDeletedHook(layer); }

// The host has just created a map.
TVEK_API void TVEKMapCreated(const char* mapIdentifier) { TVEKMapHandleCreation(mapIdentifier); }

// ---- Display -------------------------------------------------------------------

TVEK_API int TVEKNeedsDrawingHook(int kind, int reflection) {
    return TVEKDisplayNeedsDrawingHook(kind, reflection);
}

TVEK_API int TVEKDoDrawingHook(int kind, int reflection, void* window) {
    return TVEKDisplayDoDrawingHook(kind, reflection, window);
}

// The one hook that changes an argument: the windows see a mouse status.
TVEK_API int TVEKMouseClickHook(int x, int y, int isDown, int button, void* window) {
    return TVEKDisplayMouseClickHook(x, y, isDown ? TVEK_MOUSE_DOWN : TVEK_MOUSE_UP, button,
                                     window);
}

TVEK_API int TVEKKeyPressHook(char key, int flags, char virtualKey, int stage, void* window) {
    return TVEKDisplayKeyPressHook(key, flags, virtualKey, stage, window);
}

TVEK_API int TVEKCursorHook(int x, int y, void* window) {
    return TVEKDisplayCursorHook(x, y, window);
}

TVEK_API int TVEKScrollWheelHook(int x, int y, int wheel, int clicks, void* window) {
    return TVEKDisplayScrollWheelHook(x, y, wheel, clicks, window);
}

// ---- Near pass-throughs ----------------------------------------------------

namespace {
// The library's own mouse polling passes 0.
constexpr int kMouseQueryFromPlugin = 1;
}  // namespace

TVEK_API void TVEKGetMouseLocation(int* x, int* y) {
    gHooks->getMouseLocation(x, y, kMouseQueryFromPlugin);
}

TVEK_API void TVEKGetMouseLocationGlobal(int* x, int* y) {
    gHooks->getMouseLocationGlobal(x, y, kMouseQueryFromPlugin);
}

TVEK_API TVEKCommandRef TVEKFindCommand(const char* name) {
    return gHooks->findCommand(name, nullptr, 0);
}

TVEK_API float TVEKGetMagneticVariation(double latitude, double longitude) {
    return gHooks->getMagneticVariation(static_cast<float>(latitude),
                                        static_cast<float>(longitude));
}
