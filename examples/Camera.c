/*
 * Camera: takes the simulator's camera for a few frames, in plain C. It shows
 *  - reading the camera (TVEKReadCameraPosition);
 *  - leaving the camera alone while another plugin controls it
 *    (TVEKIsCameraBeingControlled);
 *  - taking control (TVEKControlCamera) and moving the camera from the
 *    control callback, which the simulator calls on every camera update;
 *  - giving control back by returning 0 from that callback, and being told
 *    when control is taken away instead.
 * It is installed as Resources/plugins/Camera.tvk.
 */
#include <TVEK/TVEKCamera.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* How many camera updates the plugin keeps the camera for. */
#define CAMERA_FRAMES 3

/* The state the control callback works on, handed over as its refcon. */
typedef struct CameraRun {
    int framesLeft;
    float climbPerFrame;
    float turnPerFrame;
} CameraRun;

static CameraRun s_run;

static int ControlCamera(TVEKCameraPosition_t* position, int isLosingControl, void* refcon) {
    CameraRun* run = (CameraRun*)refcon;
    if (isLosingControl || !position) {
        /* Only a release or the plugin being disabled gets here. */
        Log("Camera: control was taken away\n");
        return 0;
    }
    if (run->framesLeft == 0) {
        Log("Camera: giving the camera back\n");
        return 0;
    }
    --run->framesLeft;
    /* The simulator proposed its own camera in *position; rise and turn from there. */
    position->y += run->climbPerFrame;
    position->heading += run->turnPerFrame;
    Log("Camera: moving the camera to y=%g heading=%g\n", (double)position->y,
        (double)position->heading);
    return 1;
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "Camera");
    strcpy(outSignature, "tvek.examples.camera");
    strcpy(outDescription, "Example plugin: takes the camera for a few frames.");
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) {
    TVEKCameraPosition_t camera;
    TVEKReadCameraPosition(&camera);
    Log("Camera: the camera is at x=%g y=%g z=%g heading=%g\n", (double)camera.x,
        (double)camera.y, (double)camera.z, (double)camera.heading);
    if (TVEKIsCameraBeingControlled(NULL)) {
        Log("Camera: another plugin has the camera, leaving it alone\n");
        return 1;
    }
    s_run.framesLeft = CAMERA_FRAMES;
    s_run.climbPerFrame = 10.0f;
    s_run.turnPerFrame = 15.0f;
    /* Until given up: the callback decides when to hand the camera back. */
    TVEKControlCamera(TVEK_CAMERA_UNTIL_GIVEN_UP, ControlCamera, &s_run);
    Log("Camera: took the camera for %d frames\n", CAMERA_FRAMES);
    return 1;
}

/* Nothing to do: disabling a plugin frees the camera it holds and calls its
   callback with isLosingControl set. */
TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
