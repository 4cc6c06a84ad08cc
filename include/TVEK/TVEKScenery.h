/*
 * TVEKScenery.h: the simulator's terrain and scenery, and the objects that
 * plugins place in it.
 *
 * A plugin can
 *  - probe the terrain: ask where the ground is below (or above) a point;
 *  - load the simulator's object files, at once or in the background, draw
 *    them and unload them again;
 *  - ask which object files the scenery's library offers under a path near a
 *    position, so as to draw the same objects the scenery would;
 *  - have the simulator reload its scenery after installing new files.
 * Positions are the simulator's local coordinates in metres, y up.
 * Everything a plugin still holds when it is unloaded (probes, objects) is
 * given up on its behalf. All calls belong on the main thread.
 */
#ifndef TVEK_SCENERY_H
#define TVEK_SCENERY_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Terrain probes ------------------------------------------------------------ */

/* A probe, as TVEKCreateProbe returns it. Opaque: keep it and pass it back. */
typedef void* TVEKProbeRef;

/* How a probe looks for the terrain. */
typedef int TVEKProbeType;
#define TVEK_PROBE_VERTICAL 0 /* along the vertical through the point: the only one that probes */

/* What TVEKProbeTerrainXYZ answers. */
typedef int TVEKProbeResult;
#define TVEK_PROBE_HIT 0    /* the terrain was found; the record is filled */
#define TVEK_PROBE_ERROR 1  /* a bad probe, type or record: nothing was asked */
#define TVEK_PROBE_MISSED 2 /* the simulator found no terrain there */

/* Filled by TVEKProbeTerrainXYZ. Set structSize to sizeof(TVEKProbeInfo_t)
   before probing; the library writes nothing else, the simulator does. */
typedef struct TVEKProbeInfo_t {
    int32_t structSize; /* 44 */
    float location[3];  /* the terrain point found: x, y, z */
    float normal[3];    /* the terrain's upward normal there */
    float velocity[3];  /* how fast that terrain moves, metres per second */
    int32_t isWater;    /* non-zero when the point found is water */
} TVEKProbeInfo_t;

/* Creates a probe of the given type, owned by the calling plugin. Creating
   is cheap: the simulator's probes are reused. */
TVEK_API TVEKProbeRef TVEKCreateProbe(TVEKProbeType type);
/* Destroys a probe (any plugin's). A handle that is not a live probe is
   ignored. */
TVEK_API void TVEKDestroyProbe(TVEKProbeRef probe);
/* Probes the terrain for the point x, y, z and fills *info on a hit.
   TVEK_PROBE_ERROR, without asking the simulator, for a handle that is not a
   live probe, a probe whose type is not TVEK_PROBE_VERTICAL, a null info or
   one whose structSize is wrong. */
TVEK_API TVEKProbeResult TVEKProbeTerrainXYZ(TVEKProbeRef probe, float x, float y, float z,
                                             TVEKProbeInfo_t* info);

/* ---- Objects ----------------------------------------------------------------------- */

/* An object, as the simulator hands it out; null means none. */
typedef void* TVEKObjectRef;

/* One placement of an object for TVEKDrawObjects (and of an instance). Set
   structSize to sizeof(TVEKDrawInfo_t). Angles are in degrees. */
typedef struct TVEKDrawInfo_t {
    int32_t structSize; /* 28 */
    float x;
    float y;
    float z;
    float pitch;
    float heading;
    float roll;
} TVEKDrawInfo_t;

/*
 * Receives the result of TVEKLoadObjectAsync.
 *   object  the loaded object, or null when the load failed
 *   refcon  the value given to TVEKLoadObjectAsync
 * Called once, with the plugin current, while it is enabled: a result that
 * arrives while the plugin is disabled waits until it is enabled again, and
 * the most recent such result comes first. A plugin unloaded in the meantime
 * is not called; the object is unloaded for it. The object becomes the
 * plugin's when this returns: from inside the callback it cannot yet be
 * drawn with ownership checks or unloaded.
 */
typedef void (*TVEKObjectLoaded_f)(TVEKObjectRef object, void* refcon);

/* Loads an object file (path as the simulator takes it) now and gives it to
   the calling plugin. Null when the simulator could not load it. */
TVEK_API TVEKObjectRef TVEKLoadObject(const char* path);
/* Starts loading an object file in the background; callback receives it
   later (see TVEKObjectLoaded_f). */
TVEK_API void TVEKLoadObjectAsync(const char* path, TVEKObjectLoaded_f callback, void* refcon);
/* Draws count copies of an object of the calling plugin's, one per record of
   locations, in array order. option1 and option2 go to the simulator
   unchanged and select how it draws. While the plugin has an error callback
   the call is checked first, and nothing at all is drawn for an object the
   plugin does not own or when any record's structSize is wrong; without one,
   nothing is checked. Call it from the simulator's drawing. */
TVEK_API void TVEKDrawObjects(TVEKObjectRef object, int count, TVEKDrawInfo_t* locations,
                              int option1, int option2);
/* Unloads one object of the calling plugin's (an object loaded twice is
   unloaded twice). Any other handle is reported and ignored. */
TVEK_API void TVEKUnloadObject(TVEKObjectRef object);

/* ---- Looking objects up ------------------------------------------------------------ */

/* Receives the file path of one object found by TVEKLookupObjects. The text
   is valid only during the call. refcon is the value given to the lookup. */
typedef void (*TVEKObjectFound_f)(const char* filePath, void* refcon);

/* Finds the object files that the scenery's library offers under path for a
   position (latitude and longitude in degrees). foundCallback, when not null,
   is called once per file, before this returns; the simulator calls it
   directly. Returns the number of files found. */
TVEK_API int TVEKLookupObjects(const char* path, float latitude, float longitude,
                               TVEKObjectFound_f foundCallback, void* refcon);

/* ---- Reloading ------------------------------------------------------------------- */

/* Reloads the scenery around the user, picking up files changed on disk. */
TVEK_API void TVEKReloadScenery(void);

TVEK_END_DECLS

/* The records' layouts are part of the interface. */
TVEK_STATIC_ASSERT(TVEKProbeInfoLocationAt4, offsetof(TVEKProbeInfo_t, location) == 4);
TVEK_STATIC_ASSERT(TVEKProbeInfoNormalAt16, offsetof(TVEKProbeInfo_t, normal) == 16);
TVEK_STATIC_ASSERT(TVEKProbeInfoVelocityAt28, offsetof(TVEKProbeInfo_t, velocity) == 28);
TVEK_STATIC_ASSERT(TVEKProbeInfoIsWaterAt40, offsetof(TVEKProbeInfo_t, isWater) == 40);
TVEK_STATIC_ASSERT(TVEKProbeInfoSize44, sizeof(TVEKProbeInfo_t) == 44);
TVEK_STATIC_ASSERT(TVEKDrawInfoXAt4, offsetof(TVEKDrawInfo_t, x) == 4);
TVEK_STATIC_ASSERT(TVEKDrawInfoPitchAt16, offsetof(TVEKDrawInfo_t, pitch) == 16);
TVEK_STATIC_ASSERT(TVEKDrawInfoHeadingAt20, offsetof(TVEKDrawInfo_t, heading) == 20);
TVEK_STATIC_ASSERT(TVEKDrawInfoRollAt24, offsetof(TVEKDrawInfo_t, roll) == 24);
TVEK_STATIC_ASSERT(TVEKDrawInfoSize28, sizeof(TVEKDrawInfo_t) == 28);

#endif
