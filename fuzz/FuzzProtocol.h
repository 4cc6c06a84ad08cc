/*
 * What the fuzz target and its plugin agree on. The plugin is one small C
 * library copied to several places in the fuzz target's simulator folder.
 * Every callback that plugins hand to the library lives in the plugin, as a
 * trampoline into the target: a call into a library that has been closed
 * crashes there, and the target checks each call it receives (the library is
 * open, the plugin current is the owner) before it runs more of the input.
 */
#ifndef TVEK_FUZZ_PROTOCOL_H
#define TVEK_FUZZ_PROTOCOL_H

#include <TVEK/TVEKCamera.h>
#include <TVEK/TVEKCommands.h>
#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlanes.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKScenery.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What reached a plugin: an entry point or a callback. */
enum FzKind {
    FZ_STOP,
    FZ_ENABLE,
    FZ_DISABLE,
    FZ_MESSAGE,
    FZ_DRAW,
    FZ_WINDOW_DRAW,
    FZ_WINDOW_KEY,
    FZ_WINDOW_MOUSE,
    FZ_WINDOW_CURSOR,
    FZ_WINDOW_WHEEL,
    FZ_SNIFFER,
    FZ_HOT_KEY,
    FZ_FLIGHT_LOOP,
    FZ_COMMAND,
    FZ_MENU,
    FZ_MAP_CREATED,
    FZ_MAP_DRAW,
    FZ_MAP_PREPARE,
    FZ_MAP_DELETED,
    FZ_CAMERA,
    FZ_PLANES,
    FZ_DATA_READ,    /* i[0]: 0 int, 1 float, 2 double */
    FZ_DATA_WRITE,
    FZ_DATA_READ_ARRAY, /* p: values, i[0] offset, i[1] max, i[2] element size */
    FZ_DATA_WRITE_ARRAY,
    FZ_DATA_CHANGED,
    FZ_OBJECT_LOADED,
    FZ_ERROR,
    FZ_ENUMERATE,    /* features and monitors: runs inside the caller's call */
    FZ_KIND_COUNT
};

typedef struct FzCall {
    int kind;
    void* ref;     /* the refcon the library handed back; null for entry points */
    void* handle;  /* the record the callback is about, when it has one */
    int i[3];
    void* p;
} FzCall;

/* The plugin's callbacks, one of each type. */
typedef struct FzTrampolines {
    TVEKDrawCallback_f draw;
    TVEKWindowDraw_f windowDraw;
    TVEKWindowKey_f windowKey;
    TVEKWindowMouse_f windowMouse;
    TVEKWindowCursor_f windowCursor;
    TVEKWindowWheel_f windowWheel;
    TVEKKeySniffer_f sniffer;
    TVEKHotKey_f hotKey;
    TVEKFlightLoop_f flightLoop;
    TVEKCommandCallback_f command;
    TVEKMenuHandler_f menu;
    TVEKMapCreatedCallback_f mapCreated;
    TVEKMapDrawingCallback_f mapDraw;
    TVEKMapPrepareCacheCallback_f mapPrepare;
    TVEKMapWillBeDeletedCallback_f mapDeleted;
    TVEKCameraControl_f camera;
    TVEKPlanesAvailable_f planes;
    TVEKGetDatai_f readInt;
    TVEKSetDatai_f writeInt;
    TVEKGetDataf_f readFloat;
    TVEKSetDataf_f writeFloat;
    TVEKGetDatad_f readDouble;
    TVEKSetDatad_f writeDouble;
    TVEKGetDatavi_f readIntArray;
    TVEKSetDatavi_f writeIntArray;
    TVEKGetDatavf_f readFloatArray;
    TVEKSetDatavf_f writeFloatArray;
    TVEKGetDatab_f readBytes;
    TVEKSetDatab_f writeBytes;
    TVEKDataChanged_f dataChanged;
    TVEKObjectLoaded_f objectLoaded;
    TVEKError_f error;
    TVEKFeatureEnumerator_f feature;
    TVEKReceiveMonitorBounds_f monitor;
} FzTrampolines;

/* The fuzz target, found by the plugin under this name. */
typedef struct FzHarness {
    /* The plugin's library was opened at path; returns its number. */
    int (*opened)(const char* path, const FzTrampolines* trampolines);
    void (*closed)(int library);
    int (*start)(int library, char* name, char* signature, char* description);
    double (*call)(int library, const FzCall* call);
} FzHarness;

#define FZ_HARNESS_SYMBOL "gTvekFuzzHarness"

#ifdef __cplusplus
}
#endif

#endif
