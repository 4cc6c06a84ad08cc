/*
 * TVEKPlanes.h: the user's aircraft and the other aircraft.
 *
 * A plugin can put the user's aircraft somewhere new: on the runway of an
 * airport, or in flight at a given position, heading and speed. The
 * simulator does the placing; the calls return once it has accepted or
 * refused the request.
 */
#ifndef TVEK_PLANES_H
#define TVEK_PLANES_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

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
