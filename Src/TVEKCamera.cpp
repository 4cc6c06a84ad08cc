// Camera control: one plugin at a time overwrites the camera values that the
// host proposes on each of its camera updates.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKCamera.h>

namespace {

// One controller for the whole library. After a plain give-up the last
// controller's id, callback and refcon stay recorded; nothing reads them until
// the next TVEKControlCamera replaces them, since gIsControlled is 0.
int gIsControlled = 0;
TVEKCameraControlDuration gControlDuration = 0;
TVEKCameraControl_f gCurrentControlFunc = nullptr;
int gCurrentControlPlugin = TVEK_NO_PLUGIN_ID;
void* gCameraControlRef = nullptr;

constexpr int kLosingControl = 1;
constexpr int kUpdating = 0;
constexpr int kHostKeepsItsCamera = 1;
constexpr int kHostUsesTheValues = 0;

void ReleaseControl() {
    gIsControlled = 0;
    gCurrentControlPlugin = TVEK_NO_PLUGIN_ID;
}

// Ends control and tells the controller, if it is enabled. Without force only
// short-term control ends.
void TVEKReleaseCameraInternal(bool force) {
    if (!gIsControlled) return;
    if (!force && gControlDuration != TVEK_CAMERA_UNTIL_RELEASE) return;
    if (TVEKCameraControl_f callback = gCurrentControlFunc)
        TVEKDispatch(gCurrentControlPlugin, TVEK_CALL_CAMERA,
                     [callback] { callback(nullptr, kLosingControl, gCameraControlRef); });
    ReleaseControl();
}

void ReleaseCameraHeldBy(int plugin) {
    if (plugin == gCurrentControlPlugin) TVEKReleaseCameraInternal(true);
}

}  // namespace

// ---- Host side -----------------------------------------------------------------

// The host's camera update: the controlling plugin may overwrite the seven
// proposed values. 0: the host uses the values now in them; 1: it keeps its own.
TVEK_API int TVEKCameraHook(float* x, float* y, float* z, float* pitch, float* heading,
                            float* roll, float* zoom) {
    TVEK_MAIN_THREAD_ONLY(1);
    if (!gIsControlled) return kHostKeepsItsCamera;
    TVEKCameraPosition_t position{*x, *y, *z, *pitch, *heading, *roll, *zoom};
    // A controller without a callback declines at once. What the callback
    // returns decides this update even if it took or gave up control inside.
    const TVEKCameraControl_f callback = gCurrentControlFunc;
    int keep = 0;
    if (!TVEKDispatch(gCurrentControlPlugin, TVEK_CALL_CAMERA, [&] {
            if (callback) keep = callback(&position, kUpdating, gCameraControlRef);
        })) {
        // Normally its disable hook has released it already; it is not told.
        ReleaseControl();
        return kHostKeepsItsCamera;
    }
    if (!keep) {
        gIsControlled = 0;
        return kHostKeepsItsCamera;
    }
    *x = position.x;
    *y = position.y;
    *z = position.z;
    *pitch = position.pitch;
    *heading = position.heading;
    *roll = position.roll;
    *zoom = position.zoom;
    // Any non-zero result means "use the values", so the host is always told
    // so once they have been copied back.
    return kHostUsesTheValues;
}

void TVEKReleaseCamera() { TVEKReleaseCameraInternal(false); }

void TVEKCameraDisableHook(int plugin) { ReleaseCameraHeldBy(plugin); }

void TVEKCameraCleanupHook(int plugin) { ReleaseCameraHeldBy(plugin); }

// ---- Plugin side ---------------------------------------------------------------

TVEK_API void TVEKControlCamera(TVEKCameraControlDuration duration,
                                TVEKCameraControl_f controlFunc, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    // The previous controller, if any, is replaced without being told.
    gIsControlled = 1;
    gControlDuration = duration;
    gCurrentControlFunc = controlFunc;
    gCurrentControlPlugin = TVEKGetDispatchedPlugin();
    gCameraControlRef = refcon;
}

TVEK_API void TVEKDontControlCamera(void) {
    TVEK_MAIN_THREAD_ONLY();
    gIsControlled = 0;
}

TVEK_API int TVEKIsCameraBeingControlled(TVEKCameraControlDuration* outDuration) {
    TVEK_MAIN_THREAD_ONLY(0);
    if (gIsControlled && outDuration) *outDuration = gControlDuration;
    return gIsControlled;
}

TVEK_API void TVEKReadCameraPosition(TVEKCameraPosition_t* outPosition) {
    TVEK_MAIN_THREAD_ONLY();
    if (!outPosition) return;
    gHooks->readCameraPosition(&outPosition->x, &outPosition->y, &outPosition->z,
                               &outPosition->pitch, &outPosition->heading, &outPosition->roll,
                               &outPosition->zoom);
}

void TVEKCameraCountRegistrations(int plugin, int* counts) {
    if (gIsControlled && gCurrentControlPlugin == plugin) ++counts[TVEK_REG_CAMERA];
}
