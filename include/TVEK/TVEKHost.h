/*
 * TVEKHost.h: the contract between the simulator (the host) and libTVEK.so.
 *
 * Two directions:
 *  - the host fills a TVEKHostHooks table and hands it to TVEKInitializePlugins;
 *    the library calls the simulator only through that table;
 *  - the host calls the library's entry points below, all on its main thread.
 *
 * The table is a machine-level contract: slot N sits at byte offset 8 * N,
 * after a 4-byte version and a 4-byte size. Slots are only ever added at the
 * end. A host may hand over a shorter or older table: the library reads the
 * header once, at TVEKInitializePlugins, and calls the slots that older
 * tables lack only when the header says this one has them:
 *
 *     slot 96  version >= 3
 *     slot 97  version >= 4
 *     slot 43  size >= 928 (the 115-slot table); also for any longer table
 *     slot 49  size >= 928, from TVEKDestroyMenu (the unload's cleanup
 *              always calls it)
 *
 * Every other slot is called whatever the header says. Slots 44 and 98 may
 * be null; every other slot must be filled.
 *
 * Host datarefs the library relies on, which the host publishes (through
 * TVEKRegisterDataAccessor, from host context, before TVEKInitializePlugins)
 * when it has them:
 *
 *     "sim/version/tvek_build_string"           bytes, at least 256, writable:
 *         the library writes its build date and time into it at start-up.
 *     "sim/private/net_disables/ai_loc[N]"      int, writable, for each plane
 *         N >= 1: 1 while a plugin flies the plane instead of the host, 0
 *         when the host flies it (written by TVEKDisableAIForPlane and when
 *         the other aircraft are released).
 *
 * "pass-through" slots receive a plugin's call to the export of the same name
 * unchanged: the host function has exactly the signature that the export
 * declares in its family header, and its result is the export's result. They
 * are typed TVEKHostPassThrough_f here; the host casts its function to it.
 */
#ifndef TVEK_HOST_H
#define TVEK_HOST_H

#include "TVEKDefs.h"

#ifndef __cplusplus
#include <stdbool.h>
#endif

TVEK_BEGIN_DECLS

typedef void (*TVEKHostPassThrough_f)(void);
/* Slot 109's completion routine: the loaded object (null when the load
   failed) and the completion record that slot 109 was given. */
typedef void (*TVEKHostObjectLoaded_f)(void* object, void* completion);

#define TVEK_HOST_HOOKS_SLOT_COUNT 115
/* Size of a complete table: the header and 115 slots. */
#define TVEK_HOST_HOOKS_SIZE (8 + 8 * TVEK_HOST_HOOKS_SLOT_COUNT)

typedef struct TVEKHostHooks {
    int32_t version;  /* interface version of this table */
    uint32_t size;    /* size of this table in bytes */

    /* 1-4 screen queries: pass-through */
    TVEKHostPassThrough_f getScreenSize;              /* 1 */
    TVEKHostPassThrough_f getScreenBoundsGlobal;      /* 2 */
    TVEKHostPassThrough_f getAllMonitorBoundsGlobal;  /* 3 */
    TVEKHostPassThrough_f getAllMonitorBoundsOS;      /* 4 */
    /* 5-6 mouse position. flag is 1 for a plugin's TVEKGetMouseLocation[Global],
       0 for the library's own polling. 5: classic window coordinates, 6: global. */
    void (*getMouseLocation)(int* x, int* y, int flag);        /* 5 */
    void (*getMouseLocationGlobal)(int* x, int* y, int flag);  /* 6 */
    /* 7 keyboard focus moves to a classic window (1, 0), a GUI-backed window
       (0, 1) or back to the host (0, 0). */
    void (*takeKeyboardFocus)(int classicWindow, int guiWindow);  /* 7 */
    /* 8-18 graphics: pass-through */
    TVEKHostPassThrough_f setGraphicsState;        /* 8 */
    TVEKHostPassThrough_f bindTexture2d;           /* 9 */
    TVEKHostPassThrough_f generateTextureNumbers;  /* 10 */
    TVEKHostPassThrough_f getTexture;              /* 11 */
    TVEKHostPassThrough_f worldToLocal;            /* 12 */
    TVEKHostPassThrough_f localToWorld;            /* 13 */
    TVEKHostPassThrough_f drawTranslucentDarkBox;  /* 14 */
    TVEKHostPassThrough_f drawString;              /* 15 */
    TVEKHostPassThrough_f drawNumber;              /* 16 */
    TVEKHostPassThrough_f getFontDimensions;       /* 17 */
    TVEKHostPassThrough_f measureString;           /* 18 */
    /* 19-24 object instances; the host returns and takes its own handles. */
    void* (*createInstance)(const char** datarefs, void* object);  /* 19 */
    void (*destroyInstance)(void* instance);                        /* 20 */
    /* 21: the draw location record's six floats, heading before pitch. */
    void (*instanceSetPosition)(void* instance, float x, float y, float z,
                                float heading, float pitch, float roll);  /* 21 */
    void (*instanceSetData)(void* instance, const float* data);  /* 22, before 21 */
    void (*instanceEnable)(void* instance);                       /* 23 */
    void (*instanceDisable)(void* instance);                      /* 24 */
    /* 25 elapsed simulator time in seconds: the clock of TVEKEventHook's time.
       Also the pass-through of TVEKGetElapsedTime. */
    float (*getElapsedTime)(void);  /* 25 */
    /* 26 the host fills the seven camera floats (x, y, z, pitch, heading, roll, zoom). */
    void (*readCameraPosition)(float* x, float* y, float* z, float* pitch,
                               float* heading, float* roll, float* zoom);  /* 26 */
    /* 27 TVEKDrawAircraft's arguments, unchanged and in order; the owner of
       the other aircraft only. */
    void (*drawAircraft)(int plane, float x, float y, float z, float pitch, float roll,
                         float heading, int fullDraw, void* drawState);  /* 27 */
    /* 28 load a model for a plane (0: the user's aircraft). While this runs,
       TVEKGetNumberPlanesToHandle answers the host's own count and
       TVEKUpdatePlaneNameAndPath writes nothing. */
    void (*setAircraftModel)(int plane, const char* path, const char* fileName);  /* 28 */
    /* 29 plane 0 is the user's aircraft; the host fills a 256-byte path buffer
       with the aircraft file's full '/'-separated path and a 256-byte file name. */
    void (*getNthAircraftModel)(int plane, char* path, char* fileName);  /* 29 */
    int (*countAircraft)(void);  /* 30: total number of aircraft, the user's included */
    TVEKHostPassThrough_f placeUserAtAirport;   /* 31 */
    TVEKHostPassThrough_f placeUserAtLocation;  /* 32 */
    TVEKHostPassThrough_f simulateKeyPress;     /* 33 */
    TVEKHostPassThrough_f speakString;          /* 34 */
    TVEKHostPassThrough_f commandKeyStroke;     /* 35 */
    /* 36 joystick buttons: a 0-terminated list of button ids and two ints. */
    void (*buttonAction)(const int* buttons, int a, int b);  /* 36 */
    /* 37-38 the host writes a path into a 512-byte buffer; the system path ends
       with a separator. */
    void (*getSystemPath)(char* path512);  /* 37 */
    void (*getPrefsPath)(char* path512);   /* 38 */
    void (*getVersions)(int* hostVersion, int* hostID);  /* 39 */
    TVEKHostPassThrough_f getLanguage;  /* 40 */
    /* 41 append the text to the host's log unchanged. Pass-through of TVEKDebugString. */
    void (*debugString)(const char* text);  /* 41 */
    TVEKHostPassThrough_f findSymbol;  /* 42: TVEKFindSymbol, one name argument */
    /* 43 re-initialize the user's aircraft, always with (208, 201); called
       only when size >= 928 (tables of 115 slots and longer). */
    void (*reinitUsersPlane)(int a, int b);  /* 43 */
    /* 44 the host's own message receiver, as plugin 0; may be null. Read once,
       when the host record is created. */
    void (*receiveMessage)(int sender, int message, void* param);  /* 44 */
    /* 45-50 menus; host menu handles are opaque to the library. */
    void* (*createMenu)(void* parent, int position, const char* name);  /* 45 */
    int (*appendMenuItem)(void* menu, const char* name);                /* 46 */
    int (*appendMenuItemWithCommand)(void* menu, const char* name, void* command);  /* 47 */
    void (*setMenuItemName)(void* menu, int position, const char* name);  /* 48 */
    void (*destroyMenu)(void* menu);  /* 49: from TVEKDestroyMenu only when size >= 928 */
    void (*removeMenuItem)(void* menu, int position);  /* 50 */
    /* 51-69 windows. A window handle is the library's opaque value for the
       window; keep it as a key, never read through it. Rectangles are left,
       bottom, right, top. */
    void (*createWindow)(void* window, int decoration, int layer, int visible);  /* 51 */
    void (*destroyWindow)(void* window);                  /* 52 */
    int (*getWindowIsVisible)(void* window);              /* 53 */
    void (*hideWindow)(void* window);                     /* 54 */
    void (*showWindow)(void* window);                     /* 55 */
    void (*getWindowGeometry)(void* window, int* lbrt);   /* 56 */
    void (*setWindowGeometry)(void* window, const int* lbrt);    /* 57 */
    void (*getWindowGeometryOS)(void* window, int* lbrt);        /* 58 */
    void (*setWindowGeometryOS)(void* window, const int* lbrt);  /* 59 */
    int (*windowIsPoppedOut)(void* window);               /* 60 */
    int (*windowIsInVR)(void* window);                    /* 61 */
    void (*bringWindowToFront)(void* window);             /* 62 */
    bool (*isWindowInFront)(void* window);                /* 63 */
    TVEKHostPassThrough_f setWindowPositioningMode;       /* 64 */
    TVEKHostPassThrough_f setWindowResizingLimits;        /* 65 */
    TVEKHostPassThrough_f setWindowGravity;               /* 66 */
    TVEKHostPassThrough_f setWindowTitle;                 /* 67 */
    void (*getWindowGeometryVR)(void* window, int* width, int* height);  /* 68 */
    void (*setWindowGeometryVR)(void* window, int width, int height);    /* 69 */
    /* 70-78 maps. A layer handle is the library's opaque value for the layer. */
    int (*createMapLayer)(void* layer, const char* map, int kind, int showToggle,
                          const char* name);  /* 70: non-zero when made */
    /* 71-72 TVEKDrawMapIconFromSheet and TVEKDrawMapLabel (TVEKMap.h), with the
       export's arguments unchanged, only for a layer that the library knows. */
    void (*drawMapIconFromSheet)(void* layer, const char* sheetPath, int column, int row,
                                 int columnCount, int rowCount, float x, float y,
                                 float heading, float size, int orientation);  /* 71 */
    void (*drawMapLabel)(void* layer, const char* text, float x, float y, int orientation,
                         float heading);  /* 72 */
    TVEKHostPassThrough_f mapProject;            /* 73 */
    TVEKHostPassThrough_f mapUnproject;          /* 74 */
    TVEKHostPassThrough_f mapScaleMeter;         /* 75 */
    TVEKHostPassThrough_f mapGetNorthHeading;    /* 76 */
    TVEKHostPassThrough_f mapExists;             /* 77 */
    void (*destroyMapLayer)(void* layer);        /* 78 */
    /* 79-95 navigation, flight plan and GPS: pass-through */
    TVEKHostPassThrough_f getFirstNavAid;          /* 79 */
    TVEKHostPassThrough_f getNextNavAid;           /* 80 */
    TVEKHostPassThrough_f findFirstNavAidOfType;   /* 81 */
    TVEKHostPassThrough_f findLastNavAidOfType;    /* 82 */
    TVEKHostPassThrough_f findNavAid;              /* 83 */
    TVEKHostPassThrough_f getNavAidInfo;           /* 84 */
    TVEKHostPassThrough_f countFMSEntries;         /* 85 */
    TVEKHostPassThrough_f getDisplayedFMSEntry;    /* 86 */
    TVEKHostPassThrough_f getDestinationFMSEntry;  /* 87 */
    TVEKHostPassThrough_f setDisplayedFMSEntry;    /* 88 */
    TVEKHostPassThrough_f setDestinationFMSEntry;  /* 89 */
    TVEKHostPassThrough_f getFMSEntryInfo;         /* 90 */
    TVEKHostPassThrough_f setFMSEntryInfo;         /* 91 */
    TVEKHostPassThrough_f setFMSEntryLatLon;       /* 92 */
    TVEKHostPassThrough_f clearFMSEntry;           /* 93 */
    TVEKHostPassThrough_f getGPSDestinationType;   /* 94 */
    TVEKHostPassThrough_f getGPSDestination;       /* 95 */
    /* 96 (version 3 and later) during a reload: show the texts to the user
       and return when the reload may go on. */
    void (*showReloadDialog)(const char* line1, const char* line2, const char* line3,
                             const char* line4);  /* 96 */
    /* 97 (version 4 and later) "Loading Plugin: <file name>" before each loose
       library of the main scan. The text is valid only during the call. */
    void (*showLoadingText)(const char* text);  /* 97 */
    /* 98 assertion handler; may be null, which turns the library's consistency
       checks off. Execution continues after it returns. */
    void (*assertionHandler)(const char* condition, const char* file, int line);  /* 98 */
    /* 99-102 commands; command handles are the host's. */
    void* (*findCommand)(const char* name, const char* description, int create);  /* 99 */
    void (*commandBegin)(void* command);     /* 100 */
    void (*commandContinue)(void* command);  /* 101: held commands, frame event 9 */
    void (*commandEnd)(void* command);       /* 102 */
    /* 103-110 terrain probes and objects. Host probes are never destroyed:
       the library reuses their numbers. Object handles are the host's. */
    int (*createProbe)(void);  /* 103: a new host probe number */
    /* 104 probe along the vertical through xyz[3]; fill the three triples and
       the integer (pointers into the plugin's result record, in its order). */
    int (*probeTerrainXYZ)(int probe, const float* xyz, float* r1, float* r2, float* r3,
                           int* result);  /* 104: non-zero on a hit */
    void* (*loadObject)(const char* path);  /* 105: the plugin's path; null on failure */
    /* 106 one copy of an object; the draw location record's values 1, 2, 3, 5,
       4, 6: its fourth and fifth values come swapped. */
    void (*drawObjects)(void* object, int option1, int option2, float x, float y, float z,
                        float heading, float pitch, float roll);  /* 106 */
    void (*unloadObject)(void* object);  /* 107 */
    TVEKHostPassThrough_f lookupObjects;  /* 108 */
    /* 109 load in the background and call done(object or null, completion)
       exactly once, on the main thread, during this call or later: also for a
       load that fails and for one still running at TVEKShutdownPlugins, since
       that call is what frees the library's record. */
    void (*loadObjectAsync)(const char* path, TVEKHostObjectLoaded_f done,
                            void* completion);  /* 109 */
    TVEKHostPassThrough_f reloadScenery;  /* 110 */
    /* 111-113 magnetic variation; 111 takes the export's doubles as floats. */
    float (*getMagneticVariation)(float latitude, float longitude);  /* 111 */
    TVEKHostPassThrough_f degTrueToDegMagnetic;  /* 112 */
    TVEKHostPassThrough_f degMagneticToDegTrue;  /* 113 */
    /* 114-115 data files of kind 1 or 2. */
    int (*loadDataFile)(int type, const char* path);  /* 114 */
    int (*saveDataFile)(int type, const char* path);  /* 115 */
} TVEKHostHooks;

/* ---- Entry points the host calls ---------------------------------------- */

/* What TVEKInitializePlugins returns. */
#define TVEK_INITIALIZED 20

/* Once, at start-up: loads and enables the plugins of
   <systemPath>Resources/plugins (systemPath ends with a separator).
   The table must stay valid until the library is unloaded. Returns 20. */
TVEK_API int TVEKInitializePlugins(const char* systemPath, const TVEKHostHooks* hooks,
                                   void* hostHandle);
/* Once, at the end: disables and unloads every plugin. */
TVEK_API void TVEKShutdownPlugins(void);

/* Frame and simulator events: 0 and 10 run the flight loops, 9 repeats held
   commands, 1 ends short-term camera control, 3/8 report an aircraft loaded /
   unloaded (parameter: its index), 12 loads a scenery package's plugins
   (parameter: its path, ending with a separator); others are relayed to
   plugins as messages. */
TVEK_API int TVEKEventHook(int event, intptr_t parameter, float time);

/* Hooks that ask about plugin business answer 1 when they leave the event to
   the host and 0 when a plugin took it. */

/* Drawing, at each of the 26 points (kinds 1 to 26) of the host's drawing
   sequence: Needs tells whether Do would do anything there (no plugin code
   runs); Do draws, and its 0 asks the host to skip its own drawing. */
TVEK_API int TVEKNeedsDrawingHook(int kind, int reflection);
TVEK_API int TVEKDoDrawingHook(int kind, int reflection, void* window);
/* Input, offered to the plugins' windows (window: the GUI-backed window the
   host routes it to, or null for the classic windows). The cursor hook
   answers a cursor status instead, 0 when no window expressed one. */
TVEK_API int TVEKMouseClickHook(int x, int y, int isDown, int button, void* window);
TVEK_API int TVEKKeyPressHook(char key, int flags, char virtualKey, int stage, void* window);
TVEK_API int TVEKCursorHook(int x, int y, void* window);
TVEK_API int TVEKScrollWheelHook(int x, int y, int wheel, int clicks, void* window);
/* The camera: the host's proposed values, which a controlling plugin may
   overwrite; 0 when it did. */
TVEK_API int TVEKCameraHook(float* x, float* y, float* z, float* pitch, float* heading,
                            float* roll, float* zoom);
/* Around the host's own handling of a command: with before non-zero ahead of
   it, then with before 0 after it; begin and end say which phase this is
   (both 0: the command continues). 0 from the before call means a plugin
   handled it and the host must skip its own handling. */
TVEK_API int TVEKCommandHook(void* command, int begin, int end, int before);
/* Menus: a pick of a host item id, its check mark and enabled state. */
TVEK_API int TVEKMenuHook(int hostItemID);
TVEK_API int TVEKCheckMenuHook(void* hostMenu, int position, int* checkMark);
TVEK_API int TVEKMenuItemEnabled(void* hostMenu, int position);
/* The other aircraft. Which model plane (>= 1) is to load: when the plugin
   that owns the aircraft asked for one, its path is copied into path, which
   must hold 512 bytes (longer paths are cut to 511 bytes and a NUL);
   otherwise path is left as it is. name is never written. */
TVEK_API void TVEKUpdatePlaneNameAndPath(int plane, char* name, char* path);
/* How many of the host's aircraftCount aircraft it is to handle: the owner's
   limit when it set a smaller one and flag is 0, else aircraftCount. */
TVEK_API int TVEKGetNumberPlanesToHandle(int aircraftCount, int flag);
/* Maps. A layer is one that slot 70 made; other handles are ignored. 1 when
   some layer has a drawing, icon or prepare-cache callback (0: the two layer
   hooks below can be skipped). */
TVEK_API int TVEKNeedsMapLayerDrawingHooks(void);
/* Draws one layer: its drawing, icon and label callbacks, in that order, each
   with these values unchanged. bounds: left, bottom, right, top. */
TVEK_API void TVEKDoMapLayerDrawingHook(void* layer, float* bounds, float zoom,
                                        float mapUnitsPerUserInterfaceUnit, int mapStyle,
                                        void* projection);
TVEK_API void TVEKDoMapLayerPrepareCacheHook(void* layer, float* bounds, void* projection);
/* The host deleted the layer on its side: the plugin is told, and the layer
   stays known until the plugin destroys it (slot 78) or is unloaded. */
TVEK_API void TVEKMapLayerWillBeDeleted(void* layer);
/* The host has just created a map: the plugins' map creation hooks run for
   "TVEK_MAP_USER_INTERFACE" and "TVEK_MAP_IOS", for no other identifier. */
TVEK_API void TVEKMapCreated(const char* mapIdentifier);

TVEK_END_DECLS

/* Every slot at byte offset 8 * N: the layout is the contract, not the names. */
#define TVEK_HOST_SLOT_AT(field, n) \
    TVEK_STATIC_ASSERT(slot_##field, offsetof(TVEKHostHooks, field) == 8 * (n))
TVEK_HOST_SLOT_AT(getScreenSize, 1);
TVEK_HOST_SLOT_AT(getScreenBoundsGlobal, 2);
TVEK_HOST_SLOT_AT(getAllMonitorBoundsGlobal, 3);
TVEK_HOST_SLOT_AT(getAllMonitorBoundsOS, 4);
TVEK_HOST_SLOT_AT(getMouseLocation, 5);
TVEK_HOST_SLOT_AT(getMouseLocationGlobal, 6);
TVEK_HOST_SLOT_AT(takeKeyboardFocus, 7);
TVEK_HOST_SLOT_AT(setGraphicsState, 8);
TVEK_HOST_SLOT_AT(bindTexture2d, 9);
TVEK_HOST_SLOT_AT(generateTextureNumbers, 10);
TVEK_HOST_SLOT_AT(getTexture, 11);
TVEK_HOST_SLOT_AT(worldToLocal, 12);
TVEK_HOST_SLOT_AT(localToWorld, 13);
TVEK_HOST_SLOT_AT(drawTranslucentDarkBox, 14);
TVEK_HOST_SLOT_AT(drawString, 15);
TVEK_HOST_SLOT_AT(drawNumber, 16);
TVEK_HOST_SLOT_AT(getFontDimensions, 17);
TVEK_HOST_SLOT_AT(measureString, 18);
TVEK_HOST_SLOT_AT(createInstance, 19);
TVEK_HOST_SLOT_AT(destroyInstance, 20);
TVEK_HOST_SLOT_AT(instanceSetPosition, 21);
TVEK_HOST_SLOT_AT(instanceSetData, 22);
TVEK_HOST_SLOT_AT(instanceEnable, 23);
TVEK_HOST_SLOT_AT(instanceDisable, 24);
TVEK_HOST_SLOT_AT(getElapsedTime, 25);
TVEK_HOST_SLOT_AT(readCameraPosition, 26);
TVEK_HOST_SLOT_AT(drawAircraft, 27);
TVEK_HOST_SLOT_AT(setAircraftModel, 28);
TVEK_HOST_SLOT_AT(getNthAircraftModel, 29);
TVEK_HOST_SLOT_AT(countAircraft, 30);
TVEK_HOST_SLOT_AT(placeUserAtAirport, 31);
TVEK_HOST_SLOT_AT(placeUserAtLocation, 32);
TVEK_HOST_SLOT_AT(simulateKeyPress, 33);
TVEK_HOST_SLOT_AT(speakString, 34);
TVEK_HOST_SLOT_AT(commandKeyStroke, 35);
TVEK_HOST_SLOT_AT(buttonAction, 36);
TVEK_HOST_SLOT_AT(getSystemPath, 37);
TVEK_HOST_SLOT_AT(getPrefsPath, 38);
TVEK_HOST_SLOT_AT(getVersions, 39);
TVEK_HOST_SLOT_AT(getLanguage, 40);
TVEK_HOST_SLOT_AT(debugString, 41);
TVEK_HOST_SLOT_AT(findSymbol, 42);
TVEK_HOST_SLOT_AT(reinitUsersPlane, 43);
TVEK_HOST_SLOT_AT(receiveMessage, 44);
TVEK_HOST_SLOT_AT(createMenu, 45);
TVEK_HOST_SLOT_AT(appendMenuItem, 46);
TVEK_HOST_SLOT_AT(appendMenuItemWithCommand, 47);
TVEK_HOST_SLOT_AT(setMenuItemName, 48);
TVEK_HOST_SLOT_AT(destroyMenu, 49);
TVEK_HOST_SLOT_AT(removeMenuItem, 50);
TVEK_HOST_SLOT_AT(createWindow, 51);
TVEK_HOST_SLOT_AT(destroyWindow, 52);
TVEK_HOST_SLOT_AT(getWindowIsVisible, 53);
TVEK_HOST_SLOT_AT(hideWindow, 54);
TVEK_HOST_SLOT_AT(showWindow, 55);
TVEK_HOST_SLOT_AT(getWindowGeometry, 56);
TVEK_HOST_SLOT_AT(setWindowGeometry, 57);
TVEK_HOST_SLOT_AT(getWindowGeometryOS, 58);
TVEK_HOST_SLOT_AT(setWindowGeometryOS, 59);
TVEK_HOST_SLOT_AT(windowIsPoppedOut, 60);
TVEK_HOST_SLOT_AT(windowIsInVR, 61);
TVEK_HOST_SLOT_AT(bringWindowToFront, 62);
TVEK_HOST_SLOT_AT(isWindowInFront, 63);
TVEK_HOST_SLOT_AT(setWindowPositioningMode, 64);
TVEK_HOST_SLOT_AT(setWindowResizingLimits, 65);
TVEK_HOST_SLOT_AT(setWindowGravity, 66);
TVEK_HOST_SLOT_AT(setWindowTitle, 67);
TVEK_HOST_SLOT_AT(getWindowGeometryVR, 68);
TVEK_HOST_SLOT_AT(setWindowGeometryVR, 69);
TVEK_HOST_SLOT_AT(createMapLayer, 70);
TVEK_HOST_SLOT_AT(drawMapIconFromSheet, 71);
TVEK_HOST_SLOT_AT(drawMapLabel, 72);
TVEK_HOST_SLOT_AT(mapProject, 73);
TVEK_HOST_SLOT_AT(mapUnproject, 74);
TVEK_HOST_SLOT_AT(mapScaleMeter, 75);
TVEK_HOST_SLOT_AT(mapGetNorthHeading, 76);
TVEK_HOST_SLOT_AT(mapExists, 77);
TVEK_HOST_SLOT_AT(destroyMapLayer, 78);
TVEK_HOST_SLOT_AT(getFirstNavAid, 79);
TVEK_HOST_SLOT_AT(getNextNavAid, 80);
TVEK_HOST_SLOT_AT(findFirstNavAidOfType, 81);
TVEK_HOST_SLOT_AT(findLastNavAidOfType, 82);
TVEK_HOST_SLOT_AT(findNavAid, 83);
TVEK_HOST_SLOT_AT(getNavAidInfo, 84);
TVEK_HOST_SLOT_AT(countFMSEntries, 85);
TVEK_HOST_SLOT_AT(getDisplayedFMSEntry, 86);
TVEK_HOST_SLOT_AT(getDestinationFMSEntry, 87);
TVEK_HOST_SLOT_AT(setDisplayedFMSEntry, 88);
TVEK_HOST_SLOT_AT(setDestinationFMSEntry, 89);
TVEK_HOST_SLOT_AT(getFMSEntryInfo, 90);
TVEK_HOST_SLOT_AT(setFMSEntryInfo, 91);
TVEK_HOST_SLOT_AT(setFMSEntryLatLon, 92);
TVEK_HOST_SLOT_AT(clearFMSEntry, 93);
TVEK_HOST_SLOT_AT(getGPSDestinationType, 94);
TVEK_HOST_SLOT_AT(getGPSDestination, 95);
TVEK_HOST_SLOT_AT(showReloadDialog, 96);
TVEK_HOST_SLOT_AT(showLoadingText, 97);
TVEK_HOST_SLOT_AT(assertionHandler, 98);
TVEK_HOST_SLOT_AT(findCommand, 99);
TVEK_HOST_SLOT_AT(commandBegin, 100);
TVEK_HOST_SLOT_AT(commandContinue, 101);
TVEK_HOST_SLOT_AT(commandEnd, 102);
TVEK_HOST_SLOT_AT(createProbe, 103);
TVEK_HOST_SLOT_AT(probeTerrainXYZ, 104);
TVEK_HOST_SLOT_AT(loadObject, 105);
TVEK_HOST_SLOT_AT(drawObjects, 106);
TVEK_HOST_SLOT_AT(unloadObject, 107);
TVEK_HOST_SLOT_AT(lookupObjects, 108);
TVEK_HOST_SLOT_AT(loadObjectAsync, 109);
TVEK_HOST_SLOT_AT(reloadScenery, 110);
TVEK_HOST_SLOT_AT(getMagneticVariation, 111);
TVEK_HOST_SLOT_AT(degTrueToDegMagnetic, 112);
TVEK_HOST_SLOT_AT(degMagneticToDegTrue, 113);
TVEK_HOST_SLOT_AT(loadDataFile, 114);
TVEK_HOST_SLOT_AT(saveDataFile, 115);
TVEK_STATIC_ASSERT(host_hooks_size, sizeof(TVEKHostHooks) == TVEK_HOST_HOOKS_SIZE);
#undef TVEK_HOST_SLOT_AT

#endif
