/*
 * TVEKScenery.h: the simulator's scenery and the objects placed in it.
 *
 * A plugin can ask which object files the scenery uses under a library path
 * near a position, so as to draw the same objects the scenery would, and
 * can have the simulator reload its scenery after installing new files.
 * All calls belong on the main thread.
 */
#ifndef TVEK_SCENERY_H
#define TVEK_SCENERY_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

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

#endif
