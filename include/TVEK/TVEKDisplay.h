/*
 * TVEKDisplay.h: the screen, the mouse and the plugins' windows.
 *
 * A plugin learns the size of the simulator's screen and of each monitor,
 * reads the mouse position, and shapes its windows: where they sit, how far
 * they may be resized, how they follow a resize of the simulator's window,
 * and their title. Coordinates are pixels, x to the right and y up;
 * rectangles are given left, top, right, bottom. "Global" coordinates span
 * every monitor that the simulator uses, "OS" ones are the operating
 * system's desktop coordinates. All calls belong on the main thread.
 */
#ifndef TVEK_DISPLAY_H
#define TVEK_DISPLAY_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A window, as the library hands it out. Opaque: compare it, keep it, pass it
   back; never look inside. */
typedef void* TVEKWindowID;

/* ---- Screen and monitors ------------------------------------------------------ */

/* The size of the simulator's main drawing area. Each output may be null. */
TVEK_API void TVEKGetScreenSize(int* outWidth, int* outHeight);
/* The rectangle, in global coordinates, that the simulator's windows can use.
   Each output may be null. */
TVEK_API void TVEKGetScreenBoundsGlobal(int* outLeft, int* outTop, int* outRight,
                                        int* outBottom);

/* Receives one monitor's rectangle per call; monitorIndex counts from 0 and
   refcon is the value given to the enumerating call. */
typedef void (*TVEKReceiveMonitorBounds_f)(int monitorIndex, int left, int top, int right,
                                           int bottom, void* refcon);
/* Calls callback once for each monitor that the simulator draws on, before
   returning, with the monitor's rectangle in global coordinates. */
TVEK_API void TVEKGetAllMonitorBoundsGlobal(TVEKReceiveMonitorBounds_f callback, void* refcon);
/* The same for every monitor of the desktop, in OS coordinates. */
TVEK_API void TVEKGetAllMonitorBoundsOS(TVEKReceiveMonitorBounds_f callback, void* refcon);

/* ---- Mouse --------------------------------------------------------------------- */

/* Where the mouse is now, in the coordinates of the simulator's classic
   windows. Each output may be null. */
TVEK_API void TVEKGetMouseLocation(int* outX, int* outY);
/* Where the mouse is now, in global coordinates. Each output may be null. */
TVEK_API void TVEKGetMouseLocationGlobal(int* outX, int* outY);

/* ---- Window placement and appearance --------------------------------------------- */

/* How the simulator places a window, for TVEKSetWindowPositioningMode. */
typedef int TVEKWindowPositioningMode;
#define TVEK_WINDOW_POSITION_FREE 0           /* where the window's geometry says */
#define TVEK_WINDOW_POSITION_CENTERED 1       /* centred on a monitor */
#define TVEK_WINDOW_POSITION_FULL_SCREEN 2    /* covers one monitor */
#define TVEK_WINDOW_POSITION_ALL_MONITORS 3   /* covers every monitor */
#define TVEK_WINDOW_POSITION_POPPED_OUT 4     /* an operating-system window of its own */
#define TVEK_WINDOW_POSITION_VR 5             /* in the headset, when VR is on */

/* Sets how a window is placed. monitorIndex picks the monitor for the modes
   that need one; -1 means the simulator's main monitor. */
TVEK_API void TVEKSetWindowPositioningMode(TVEKWindowID window, TVEKWindowPositioningMode mode,
                                           int monitorIndex);
/* The smallest and largest size the user may give the window, in pixels. */
TVEK_API void TVEKSetWindowResizingLimits(TVEKWindowID window, int minWidth, int minHeight,
                                          int maxWidth, int maxHeight);
/* How each edge follows a resize of the simulator's window: 0 keeps the edge
   at its distance from the left (or bottom) side, 1 from the right (or top)
   side, values between share the change. */
TVEK_API void TVEKSetWindowGravity(TVEKWindowID window, float left, float top, float right,
                                   float bottom);
/* The text in the window's title bar, for windows that have one. */
TVEK_API void TVEKSetWindowTitle(TVEKWindowID window, const char* title);

TVEK_END_DECLS

#endif
