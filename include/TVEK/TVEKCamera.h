/*
 * TVEKCamera.h: reading the simulator's camera and taking control of it.
 *
 * One plugin at a time controls the camera. While it does, the simulator
 * asks it on every camera update: the plugin's control callback receives the
 * position the simulator proposes and may overwrite it. Control ends when the
 * plugin gives it up (TVEKDontControlCamera or its callback returning 0),
 * when another plugin takes the camera, when the plugin is disabled or
 * unloaded, and, for short-term control, at the simulator's next camera
 * release.
 */
#ifndef TVEK_CAMERA_H
#define TVEK_CAMERA_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* The camera's placement: position, orientation and zoom, in the simulator's
   own units. The library copies these values and never interprets them. The
   layout is fixed: seven floats in this order. */
typedef struct TVEKCameraPosition_t {
    float x;
    float y;
    float z;
    float pitch;
    float heading;
    float roll;
    float zoom;
} TVEKCameraPosition_t;

/* How long control lasts. */
typedef int TVEKCameraControlDuration;
/* Until the simulator's next camera release, or until given up. */
#define TVEK_CAMERA_UNTIL_RELEASE 1
/* Until given up; the simulator's camera release does not end it. Any value
   other than TVEK_CAMERA_UNTIL_RELEASE means the same. */
#define TVEK_CAMERA_UNTIL_GIVEN_UP 2

/* The control callback. Called in two ways:
   - on a camera update: position points at the values the simulator proposes
     and isLosingControl is 0. Change them as you like and return non-zero to
     have the simulator use them; return 0 to give control up at once (the
     simulator then keeps its own camera for this update).
   - when control is taken away (the camera release of short-term control,
     or the plugin being disabled): position is NULL and isLosingControl is
     1; the result is ignored.
   The callback is not told when it gives control up itself or when another
   plugin takes the camera. refcon is the value given to TVEKControlCamera. */
typedef int (*TVEKCameraControl_f)(TVEKCameraPosition_t* position, int isLosingControl,
                                   void* refcon);

/* Takes control of the camera for the calling plugin, replacing any other
   controller (which is not told). A NULL callback takes control and gives it
   up again at the next camera update. */
TVEK_API void TVEKControlCamera(TVEKCameraControlDuration duration,
                                TVEKCameraControl_f controlFunc, void* refcon);
/* Frees the camera, whoever controls it; the controller is not told. */
TVEK_API void TVEKDontControlCamera(void);
/* 1 while some plugin controls the camera, then also stores the duration it
   asked for in *outDuration (when not NULL); 0 otherwise, leaving
   *outDuration untouched. */
TVEK_API int TVEKIsCameraBeingControlled(TVEKCameraControlDuration* outDuration);
/* The camera's current values, from the simulator. */
TVEK_API void TVEKReadCameraPosition(TVEKCameraPosition_t* outPosition);

TVEK_END_DECLS

/* The simulator reads and fills these records as seven consecutive floats. */
#define TVEK_CAMERA_FIELD_AT(field, n) \
    TVEK_STATIC_ASSERT(camera_##field##_is_float_##n, \
                       offsetof(TVEKCameraPosition_t, field) == 4 * (n))
TVEK_CAMERA_FIELD_AT(x, 0);
TVEK_CAMERA_FIELD_AT(y, 1);
TVEK_CAMERA_FIELD_AT(z, 2);
TVEK_CAMERA_FIELD_AT(pitch, 3);
TVEK_CAMERA_FIELD_AT(heading, 4);
TVEK_CAMERA_FIELD_AT(roll, 5);
TVEK_CAMERA_FIELD_AT(zoom, 6);
TVEK_STATIC_ASSERT(camera_seven_32_bit_floats,
                   sizeof(float) == 4 && sizeof(TVEKCameraPosition_t) == 28);
#undef TVEK_CAMERA_FIELD_AT

#endif
