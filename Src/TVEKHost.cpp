// The host interface: the host's callback table, the entry points the host
// calls, and the exports that reach one host slot with a small change of
// arguments. The pure pass-throughs are generated in TVEKPassThrough.S.

#include "TVEKPrivate.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKNavigation.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <cstring>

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

enum HostEvent : unsigned { kEventFlightLoopsPhase0 = 0, kEventFlightLoopsPhase1 = 10 };
constexpr int kFlightLoopPhase0 = 0;
constexpr int kFlightLoopPhase1 = 10;

}  // namespace

TVEK_API int TVEKEventHook(int event, intptr_t /*parameter*/, float time) {
    switch (static_cast<unsigned>(event)) {
    case kEventFlightLoopsPhase0:
        return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase0);
    case kEventFlightLoopsPhase1:
        return TVEKDoFlightLoopProcessing(time, kFlightLoopPhase1);
    default:
        return 1;
    }
}

// ---- Hooks whose subsystems have not landed yet ----------------------------
// Each answers what the host gets when no plugin has registered anything.

TVEK_API int TVEKNeedsDrawingHook(int, int) { return 0; }
TVEK_API int TVEKDoDrawingHook(int, int, void*) { return 1; }
TVEK_API int TVEKMouseClickHook(int, int, int, int, void*) { return 1; }
TVEK_API int TVEKKeyPressHook(char, int, char, int, void*) { return 1; }
TVEK_API int TVEKCursorHook(int, int, void*) { return 0; }
TVEK_API int TVEKScrollWheelHook(int, int, int, int, void*) { return 1; }
TVEK_API int TVEKCameraHook(float*, float*, float*, float*, float*, float*, float*) { return 1; }
TVEK_API int TVEKCommandHook(void*, int, int, int) { return 1; }
TVEK_API int TVEKMenuHook(int) { return 1; }
TVEK_API int TVEKCheckMenuHook(void*, int, int*) { return 1; }
TVEK_API int TVEKMenuItemEnabled(void*, int) { return 1; }
TVEK_API void TVEKUpdatePlaneNameAndPath(int, char*, char*) {}
TVEK_API int TVEKGetNumberPlanesToHandle(int aircraftCount, int) { return aircraftCount; }
TVEK_API int TVEKNeedsMapLayerDrawingHooks(void) { return 0; }
TVEK_API void TVEKDoMapLayerDrawingHook(void*, float*, float, float, int, void*) {}
TVEK_API void TVEKDoMapLayerPrepareCacheHook(void*, float*, void*) {}
TVEK_API void TVEKMapLayerWillBeDeleted(void*) {}
TVEK_API void TVEKMapCreated(const char*) {}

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
