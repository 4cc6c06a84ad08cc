/*
 * TVEKMap.h: the simulator's maps.
 *
 * A map is known by its identifier text. While a plugin draws on a map, the
 * simulator hands it a projection: the map's current mapping between world
 * positions (latitude and longitude in degrees) and map coordinates (the
 * units the map draws in, x to the right and y up). A projection is valid
 * only during the call that handed it over.
 */
#ifndef TVEK_MAP_H
#define TVEK_MAP_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A map's projection, as the simulator hands it out. Opaque. */
typedef void* TVEKMapProjectionID;

/* ---- Maps ---------------------------------------------------------------------- */

/* 1 when a map with this identifier exists now, 0 otherwise. */
TVEK_API int TVEKMapExists(const char* mapIdentifier);

/* ---- Projections ----------------------------------------------------------------- */

/* A world position in map coordinates. Each output may be null. */
TVEK_API void TVEKMapProject(TVEKMapProjectionID projection, double latitude, double longitude,
                             float* outX, float* outY);
/* A point of the map as a world position. Each output may be null. */
TVEK_API void TVEKMapUnproject(TVEKMapProjectionID projection, float x, float y,
                               double* outLatitude, double* outLongitude);
/* Map units per metre at a point of the map. */
TVEK_API float TVEKMapScaleMeter(TVEKMapProjectionID projection, float x, float y);
/* The direction of true north at a point of the map, in degrees clockwise
   from the map's up direction. */
TVEK_API float TVEKMapGetNorthHeading(TVEKMapProjectionID projection, float x, float y);

TVEK_END_DECLS

#endif
