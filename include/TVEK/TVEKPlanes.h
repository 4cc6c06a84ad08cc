/*
 * TVEKPlanes.h: the user's aircraft and the other aircraft.
 *
 * Besides the user's aircraft (plane 0) the simulator flies a number of
 * other aircraft, numbered from 1 up. One plugin at a time may own them:
 * the owner chooses the model each of them loads, limits how many are
 * active, draws them, and may switch the simulator's own piloting off for
 * any of them. Other plugins that ask while the aircraft are owned may leave
 * a callback and are told, in the order they asked, when the aircraft are
 * free again. The owner loses them when it releases them, is disabled or is
 * unloaded.
 *
 * Any plugin may ask how many aircraft there are and which models they fly,
 * load a new model for the user's aircraft and put the user's aircraft
 * somewhere new: on the runway of an airport, or in flight at a given
 * position, heading and speed. The simulator does the placing; those calls
 * return once it has accepted or refused the request.
 *
 * Paths are given and returned in the plugin's path form: unchanged text for
 * a plugin that has turned on "TVEK_USE_NATIVE_PATHS", the older form
 * otherwise (TVEKUtilities.h).
 */
#ifndef TVEK_PLANES_H
#define TVEK_PLANES_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Owning the other aircraft ------------------------------------------------- */

/* Tells a plugin that asked for the aircraft while another plugin owned them
   that they have been released. The plugin is current during the call and
   may call TVEKAcquirePlanes from it: the first waiting plugin to do so gets
   them. refcon is the value given to TVEKAcquirePlanes. A plugin that is
   disabled at that moment is not told, and its request is dropped. */
typedef void (*TVEKPlanesAvailable_f)(void* refcon);

/* Asks for the other aircraft. Returns 1 when the calling plugin owns them
   now (or already did), 0 when another plugin owns them.
   aircraft: NULL, or a NULL-terminated array of model paths; entry i is the
   model for plane i, so entry 0 (the user's aircraft) has no effect, and an
   empty text asks for no particular model. It is read only when the call
   takes the aircraft; an owner calling again keeps the models it has.
   callback: when another plugin owns the aircraft and callback is not NULL,
   the request waits and callback(refcon) runs once they are released;
   asking twice waits twice. Without a callback the plugin is not told. */
TVEK_API int TVEKAcquirePlanes(const char** aircraft, TVEKPlanesAvailable_f callback,
                               void* refcon);
/* Gives the aircraft up, with every model and limit set; the simulator pilots
   every plane again, and the waiting plugins are told. Only the owner can. */
TVEK_API void TVEKReleasePlanes(void);

/* ---- What the owner decides ---------------------------------------------------- */

/* The number of aircraft the simulator is to keep active, the user's
   included; the simulator's own number when that is smaller. The owner only. */
TVEK_API void TVEKSetActiveAircraftCount(int count);
/* The model plane index is to fly (index >= 1; a negative index is refused).
   When the simulator has that plane, it loads the model now; otherwise it
   gets the model when it next asks about that plane. The owner only. */
TVEK_API void TVEKSetAircraftModel(int index, const char* aircraftPath);
/* Draws plane index at a place and attitude, in the simulator's coordinates
   and degrees; fullDraw non-zero for full detail, drawState the simulator's
   own drawing state for the plane (or NULL). The library passes every
   argument on untouched. The owner only. */
TVEK_API void TVEKDrawAircraft(int index, float x, float y, float z, float pitch, float roll,
                               float heading, int fullDraw, void* drawState);
/* Re-initializes the user's aircraft. The owner only, and only with a
   simulator whose callback table is complete. */
TVEK_API void TVEKReinitUsersPlane(void);

/* ---- For every plugin ------------------------------------------------------------ */

/* Switches the simulator's own piloting of plane index off; releasing the
   aircraft switches it back on for every plane. */
TVEK_API void TVEKDisableAIForPlane(int index);
/* The number of aircraft, the user's included; how many are active (the
   owner's limit, if it set one); and the owner (TVEK_NO_PLUGIN_ID when
   nobody owns them). Each pointer may be NULL. */
TVEK_API void TVEKCountAircraft(int* outTotalAircraft, int* outActiveAircraft,
                                TVEKPluginID* outController);
/* The model of plane index (0: the user's aircraft): its file name and the
   full path of the file. Each buffer must hold 512 bytes; the path comes back
   with at most 511 bytes and a NUL. */
TVEK_API void TVEKGetNthAircraftModel(int index, char* outFileName, char* outPath);
/* Loads a new model for the user's aircraft. */
TVEK_API void TVEKSetUsersAircraft(const char* aircraftPath);

/* ---- Placing the user's aircraft ------------------------------------------------ */

/* Puts the user's aircraft on a runway of the airport with this identifier
   (e.g. "KSEA"). Returns 1 when the airport was found, 0 otherwise. */
TVEK_API int TVEKPlaceUserAtAirport(const char* airportID);
/* Puts the user's aircraft in flight: latitude and longitude in degrees,
   elevation in metres above mean sea level, true heading in degrees and
   speed in metres per second along that heading. Returns 1 when placed. */
TVEK_API int TVEKPlaceUserAtLocation(double latitude, double longitude, float elevation,
                                     float headingTrue, float speed);

TVEK_END_DECLS

#endif
