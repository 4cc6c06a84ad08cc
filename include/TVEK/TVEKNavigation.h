/*
 * TVEKNavigation.h: the simulator's navigation data, the flight plan of the
 * user's aircraft, its GPS destination, and magnetic variation.
 *
 * Navaids (airports, radio beacons, fixes...) are known by TVEKNavRef
 * numbers that stay valid while the simulator runs. The navaid database can
 * be walked from first to last, searched by type, or searched by name,
 * identifier, position and frequency. The flight plan is a list of entries,
 * numbered from 0, each a navaid or a bare latitude and longitude, with an
 * altitude. Latitudes and longitudes are degrees, altitudes feet, headings
 * degrees. All calls belong on the main thread.
 */
#ifndef TVEK_NAVIGATION_H
#define TVEK_NAVIGATION_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A navaid; TVEK_NAV_NOT_FOUND for none. */
typedef int TVEKNavRef;
#define TVEK_NAV_NOT_FOUND (-1)

/* Kinds of navaid. The values are bits: a search may combine several. */
typedef int TVEKNavType;
#define TVEK_NAV_UNKNOWN 0
#define TVEK_NAV_AIRPORT (1 << 0)
#define TVEK_NAV_NDB (1 << 1)
#define TVEK_NAV_VOR (1 << 2)
#define TVEK_NAV_ILS (1 << 3)
#define TVEK_NAV_LOCALIZER (1 << 4)
#define TVEK_NAV_GLIDESLOPE (1 << 5)
#define TVEK_NAV_MARKER (1 << 6)
#define TVEK_NAV_FIX (1 << 7)
#define TVEK_NAV_DME (1 << 8)
#define TVEK_NAV_LATLON (1 << 9)  /* a flight plan entry without navaid */

/* Buffer sizes for the texts of TVEKGetNavAidInfo and TVEKGetFMSEntryInfo. */
#define TVEK_NAV_ID_SIZE 32
#define TVEK_NAV_NAME_SIZE 256
#define TVEK_NAV_REGION_SIZE 8

/* ---- Walking and searching the navaids ------------------------------------------------ */

/* The first navaid of the database, or TVEK_NAV_NOT_FOUND when it is empty. */
TVEK_API TVEKNavRef TVEKGetFirstNavAid(void);
/* The navaid after this one, or TVEK_NAV_NOT_FOUND after the last. */
TVEK_API TVEKNavRef TVEKGetNextNavAid(TVEKNavRef navAid);
/* The first and the last navaid of one type (a single TVEK_NAV_... bit); the
   navaids of a type follow each other between the two. */
TVEK_API TVEKNavRef TVEKFindFirstNavAidOfType(TVEKNavType type);
TVEK_API TVEKNavRef TVEKFindLastNavAidOfType(TVEKNavType type);
/* Searches the navaids of the types given (TVEK_NAV_... bits or-ed) for one
   whose name contains nameFragment and whose identifier is id; either text
   may be null to match any. With latitude and longitude given, the nearest
   match wins; with frequency given (in the simulator's units of 10 kHz for
   VOR and ILS, 1 kHz for NDB), only navaids on it match. Returns the match,
   or TVEK_NAV_NOT_FOUND. */
TVEK_API TVEKNavRef TVEKFindNavAid(const char* nameFragment, const char* id,
                                   const float* latitude, const float* longitude,
                                   const int* frequency, TVEKNavType types);
/* What the simulator knows about a navaid. Each output may be null; outID
   needs TVEK_NAV_ID_SIZE bytes, outName TVEK_NAV_NAME_SIZE and outRegion
   TVEK_NAV_REGION_SIZE. outHeading is the runway or beam heading where the
   navaid has one. Outputs are left unchanged for TVEK_NAV_NOT_FOUND. */
TVEK_API void TVEKGetNavAidInfo(TVEKNavRef navAid, TVEKNavType* outType, float* outLatitude,
                                float* outLongitude, float* outHeight, int* outFrequency,
                                float* outHeading, char* outID, char* outName,
                                char* outRegion);

/* ---- The flight plan -------------------------------------------------------------- */

/* The number of entries in the flight plan. */
TVEK_API int TVEKCountFMSEntries(void);
/* The entry shown on the flight management display, and the one the
   aircraft is flying to. */
TVEK_API int TVEKGetDisplayedFMSEntry(void);
TVEK_API int TVEKGetDestinationFMSEntry(void);
TVEK_API void TVEKSetDisplayedFMSEntry(int index);
TVEK_API void TVEKSetDestinationFMSEntry(int index);
/* One entry. Each output may be null; outID needs TVEK_NAV_ID_SIZE bytes.
   outNavAid is TVEK_NAV_NOT_FOUND for an entry of type TVEK_NAV_LATLON. */
TVEK_API void TVEKGetFMSEntryInfo(int index, TVEKNavType* outType, char* outID,
                                  TVEKNavRef* outNavAid, int* outAltitude, float* outLatitude,
                                  float* outLongitude);
/* Makes the entry a navaid at an altitude; an index one past the last entry
   adds an entry. */
TVEK_API void TVEKSetFMSEntryInfo(int index, TVEKNavRef navAid, int altitude);
/* Makes the entry a bare position at an altitude. */
TVEK_API void TVEKSetFMSEntryLatLon(int index, float latitude, float longitude, int altitude);
/* Removes the entry; the later ones move up. */
TVEK_API void TVEKClearFMSEntry(int index);

/* ---- GPS ----------------------------------------------------------------------------- */

/* The kind of the GPS destination (TVEK_NAV_...), and the destination. */
TVEK_API TVEKNavType TVEKGetGPSDestinationType(void);
TVEK_API TVEKNavRef TVEKGetGPSDestination(void);

/* ---- Magnetic variation ------------------------------------------------------------- */

/* The magnetic variation at a position, in degrees, positive east. The
   simulator computes it in single precision. */
TVEK_API float TVEKGetMagneticVariation(double latitude, double longitude);
/* A heading converted between true and magnetic at the user's aircraft. */
TVEK_API float TVEKDegTrueToDegMagnetic(float headingTrue);
TVEK_API float TVEKDegMagneticToDegTrue(float headingMagnetic);

TVEK_END_DECLS

#endif
