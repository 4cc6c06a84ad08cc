/*
 * The fuzz target's plugin: entry points and one callback of each type, each
 * a trampoline into the target (FuzzProtocol.h), which decides what the
 * plugin does. Copies of it at several places are several plugins.
 */
#define _GNU_SOURCE
#include "FuzzProtocol.h"

#include <dlfcn.h>
#include <stddef.h>

/* Turns plugin events into calls on a harness that lives elsewhere in the same process, and
   returns its answers to the plugin library. Loading comes first: the constructor looks the
   harness up, hands it the table of callbacks and keeps the number it gets back. Later events are
   packed into an FzCall and sent with that number, which tells the harness which copy is speaking.
   The destructor reports the unload under the same number. */
static const FzHarness* s_harness;
/* Stays -1 until Opened has registered this copy. Each loaded copy has its own. */
static int s_library = -1;

/* Needs s_harness, so it may run only after Opened has found one. The record lives on this stack
   frame, so its address is good only until the harness returns. The double result holds any 32-bit
   int exactly, so callers can cast it back without loss. */
static double Call(int kind, void* ref, void* handle, int a, int b, int c, void* p) {
    FzCall call;
    call.kind = kind;
    call.ref = ref;
    call.handle = handle;
    call.i[0] = a;
    call.i[1] = b;
    call.i[2] = c;
    call.p = p;
    return s_harness->call(s_library, &call);
}

static int Draw(TVEKDrawingPhase phase, int isBefore, void* ref) {
    return (int)Call(FZ_DRAW, ref, NULL, phase, isBefore, 0, NULL);
}
static void WindowDraw(TVEKWindowID window, void* ref) {
    Call(FZ_WINDOW_DRAW, ref, window, 0, 0, 0, NULL);
}
static void WindowKey(TVEKWindowID window, char key, TVEKKeyFlags flags, char virtualKey,
                      void* ref, int losingFocus) {
    /* Four values share three slots, so the virtual key sits above the low eight bits that hold
       the flags: flags 2 and key 65 give 2 | 16640 = 16642. */
    Call(FZ_WINDOW_KEY, ref, window, key, flags | (virtualKey << 8), losingFocus, NULL);
}
static int WindowMouse(TVEKWindowID window, int x, int y, TVEKMouseStatus status, void* ref) {
    return (int)Call(FZ_WINDOW_MOUSE, ref, window, x, y, status, NULL);
}
static TVEKCursorStatus WindowCursor(TVEKWindowID window, int x, int y, void* ref) {
    return (int)Call(FZ_WINDOW_CURSOR, ref, window, x, y, 0, NULL);
}
static int WindowWheel(TVEKWindowID window, int x, int y, int wheel, int clicks, void* ref) {
    /* The wheel number takes the low four bits and the clicks the rest: wheel 1 and clicks -2 give
       -31, and -31 & 15 is 1 again. */
    return (int)Call(FZ_WINDOW_WHEEL, ref, window, x, y, wheel + 16 * clicks, NULL);
}
static int Sniffer(char key, TVEKKeyFlags flags, char virtualKey, void* ref) {
    return (int)Call(FZ_SNIFFER, ref, NULL, key, flags, virtualKey, NULL);
}
static void HotKey(void* ref) { Call(FZ_HOT_KEY, ref, NULL, 0, 0, 0, NULL); }
static float FlightLoop(float sinceLast, float elapsed, int counter, void* ref) {
    (void)sinceLast;
    (void)elapsed;
    return (float)Call(FZ_FLIGHT_LOOP, ref, NULL, counter, 0, 0, NULL);
}
static int Command(TVEKCommandRef command, TVEKCommandPhase phase, void* ref) {
    return (int)Call(FZ_COMMAND, ref, command, phase, 0, 0, NULL);
}
static void Menu(void* menuRef, void* itemRef) {
    Call(FZ_MENU, menuRef, NULL, 0, 0, 0, itemRef);
}
static void MapCreated(const char* map, void* ref) {
    Call(FZ_MAP_CREATED, ref, NULL, 0, 0, 0, (void*)map);
}
static void MapDraw(TVEKMapLayerID layer, const float* bounds, float zoom, float unitsPerUi,
                    TVEKMapStyle style, TVEKMapProjectionID projection, void* ref) {
    (void)bounds;
    (void)zoom;
    (void)unitsPerUi;
    /* Layer and projection are both handles; the record has one handle slot, so the projection
       travels in p. */
    Call(FZ_MAP_DRAW, ref, layer, style, 0, 0, projection);
}
static void MapPrepare(TVEKMapLayerID layer, const float* bounds, TVEKMapProjectionID projection,
                       void* ref) {
    (void)bounds;
    Call(FZ_MAP_PREPARE, ref, layer, 0, 0, 0, projection);
}
static void MapDeleted(TVEKMapLayerID layer, void* ref) {
    Call(FZ_MAP_DELETED, ref, layer, 0, 0, 0, NULL);
}
static int Camera(TVEKCameraPosition_t* position, int isLosingControl, void* ref) {
    /* The position goes through as the caller's own pointer, so what the harness writes there
       reaches the caller directly. */
    return (int)Call(FZ_CAMERA, ref, NULL, isLosingControl, 0, 0, position);
}
static void Planes(void* ref) { Call(FZ_PLANES, ref, NULL, 0, 0, 0, NULL); }

/* In scalar reads and writes the first slot names the type: 0 for int, 1 for float, 2 for double.
   A write carries its value in the second. */
static int ReadInt(void* ref) { return (int)Call(FZ_DATA_READ, ref, NULL, 0, 0, 0, NULL); }
static void WriteInt(void* ref, int value) { Call(FZ_DATA_WRITE, ref, NULL, 0, value, 0, NULL); }
static float ReadFloat(void* ref) { return (float)Call(FZ_DATA_READ, ref, NULL, 1, 0, 0, NULL); }
static void WriteFloat(void* ref, float value) {
    Call(FZ_DATA_WRITE, ref, NULL, 1, (int)value, 0, NULL);
}
static double ReadDouble(void* ref) { return Call(FZ_DATA_READ, ref, NULL, 2, 0, 0, NULL); }
static void WriteDouble(void* ref, double value) {
    Call(FZ_DATA_WRITE, ref, NULL, 2, (int)value, 0, NULL);
}
static int ReadInts(void* ref, int* values, int offset, int max) {
    /* The third slot is the element size, so max 4 with 4-byte ints means room for 16 bytes at
       values. Ints and floats of equal size look the same here; only ref can tell them apart. */
    return (int)Call(FZ_DATA_READ_ARRAY, ref, NULL, offset, max, (int)sizeof(int), values);
}
static void WriteInts(void* ref, int* values, int offset, int count) {
    Call(FZ_DATA_WRITE_ARRAY, ref, NULL, offset, count, (int)sizeof(int), values);
}
static int ReadFloats(void* ref, float* values, int offset, int max) {
    return (int)Call(FZ_DATA_READ_ARRAY, ref, NULL, offset, max, (int)sizeof(float), values);
}
static void WriteFloats(void* ref, float* values, int offset, int count) {
    Call(FZ_DATA_WRITE_ARRAY, ref, NULL, offset, count, (int)sizeof(float), values);
}
static int ReadBytes(void* ref, void* values, int offset, int max) {
    return (int)Call(FZ_DATA_READ_ARRAY, ref, NULL, offset, max, 1, values);
}
static void WriteBytes(void* ref, void* values, int offset, int count) {
    Call(FZ_DATA_WRITE_ARRAY, ref, NULL, offset, count, 1, values);
}
static void DataChanged(void* ref) { Call(FZ_DATA_CHANGED, ref, NULL, 0, 0, 0, NULL); }
static void ObjectLoaded(TVEKObjectRef object, void* ref) {
    Call(FZ_OBJECT_LOADED, ref, object, 0, 0, 0, NULL);
}
/* This callback gets no refcon, so only the library number identifies the receiver. */
static void Error(const char* message) {
    Call(FZ_ERROR, NULL, NULL, 0, 0, 0, (void*)message);
}
/* Shares its kind with Monitor: here p holds the name, there p is null and the first slot holds
   the index. */
static void Feature(const char* name, void* ref) {
    Call(FZ_ENUMERATE, ref, NULL, 0, 0, 0, (void*)name);
}
static void Monitor(int index, int left, int top, int right, int bottom, void* ref) {
    (void)left;
    (void)top;
    (void)right;
    (void)bottom;
    Call(FZ_ENUMERATE, ref, NULL, index, 0, 0, NULL);
}

/* Filled by position, so the order must match the fields of FzTrampolines. HotKey, Planes and
   DataChanged have the same signature, so swapping them would compile without complaint. */
static const FzTrampolines kTrampolines = {
    Draw,       WindowDraw,  WindowKey,  WindowMouse, WindowCursor, WindowWheel, Sniffer,
    HotKey,     FlightLoop,  Command,    Menu,        MapCreated,   MapDraw,     MapPrepare,
    MapDeleted, Camera,      Planes,     ReadInt,     WriteInt,     ReadFloat,   WriteFloat,
    ReadDouble, WriteDouble, ReadInts,   WriteInts,   ReadFloats,   WriteFloats, ReadBytes,
    WriteBytes, DataChanged, ObjectLoaded, Error,     Feature,      Monitor,
};

/* Runs while the library is being loaded, before any entry point can be called. */
__attribute__((constructor)) static void Opened(void) {
    Dl_info info;
    /* The symbol is the harness object itself, not a pointer to it, and must be visible in the
       global scope for RTLD_DEFAULT to find it. */
    s_harness = (const FzHarness*)dlsym(RTLD_DEFAULT, FZ_HARNESS_SYMBOL);
    /* Looking up an address inside this library yields the path it was loaded from, which tells
       copies apart. */
    if (!s_harness || !dladdr((void*)&Opened, &info)) return;
    s_library = s_harness->opened(info.dli_fname, &kTrampolines);
}

__attribute__((destructor)) static void Closed(void) {
    /* The check covers a load in which Opened found no harness. */
    if (s_harness) s_harness->closed(s_library);
}

int TvekPluginStart(char* name, char* signature, char* description) {
    /* Bypasses Call because the three output buffers do not fit the record's single p. */
    return s_harness->start(s_library, name, signature, description);
}
void TvekPluginStop(void) { Call(FZ_STOP, NULL, NULL, 0, 0, 0, NULL); }
int TvekPluginEnable(void) { return (int)Call(FZ_ENABLE, NULL, NULL, 0, 0, 0, NULL); }
void TvekPluginDisable(void) { Call(FZ_DISABLE, NULL, NULL, 0, 0, 0, NULL); }
void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    Call(FZ_MESSAGE, NULL, NULL, sender, message, 0, param);
}
