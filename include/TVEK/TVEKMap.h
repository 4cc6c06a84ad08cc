/*
 * TVEKMap.h: the simulator's maps, and plugin layers on them.
 *
 * A map is known by its identifier text. While a plugin draws on a map, the
 * simulator hands it a projection: the map's current mapping between world
 * positions (latitude and longitude in degrees) and map coordinates (the
 * units the map draws in, x to the right and y up). A projection is valid
 * only during the call that handed it over.
 *
 * Plugins add layers to two of the simulator's maps. A layer is a set of
 * callbacks that the simulator calls, whenever it redraws the map, to let the
 * plugin prepare what it needs and draw. The simulator creates these maps,
 * and deletes their layers, while it runs, so a plugin does not simply
 * create its layers at start-up: it registers a map creation hook, and
 * creates its layer when the hook tells it that one of the maps was made.
 * A map that exists already when the hook is registered is not reported;
 * check for it with TVEKMapExists.
 *
 * A layer's callbacks are called only while the plugin that created it is
 * enabled, and always with that plugin current. Each callback may create and
 * destroy layers, its own included.
 */
#ifndef TVEK_MAP_H
#define TVEK_MAP_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* A map's projection, as the simulator hands it out. Opaque. */
typedef void* TVEKMapProjectionID;

/* A plugin's layer, as TVEKCreateMapLayer returns it. Opaque. */
typedef void* TVEKMapLayerID;

/* The maps that plugins may add layers to, and whose creation the map
   creation hooks report. */
#define TVEK_MAP_USER_INTERFACE "TVEK_MAP_USER_INTERFACE" /* the user's map window */
#define TVEK_MAP_IOS "TVEK_MAP_IOS"                       /* the instructor's station map */

/* Where a layer goes among the map's own drawing. The simulator decides how
   layers of the same kind stack. */
typedef int TVEKMapLayerKind;
#define TVEK_MAP_LAYER_FILL 0     /* area fills, under the map's markings */
#define TVEK_MAP_LAYER_MARKINGS 1 /* lines, icons and labels, over the map's fills */

/* The map's current look (charts, plain, and so on), numbered by the simulator. */
typedef int TVEKMapStyle;

/* How an icon or a label is turned. */
typedef int TVEKMapOrientation;
#define TVEK_MAP_ORIENTATION_MAP 0    /* heading clockwise from the map's up: turns with the map */
#define TVEK_MAP_ORIENTATION_SCREEN 1 /* heading clockwise from the screen's up */

/* ---- Maps ---------------------------------------------------------------------- */

/* 1 when a map with this identifier exists now, 0 otherwise. */
TVEK_API int TVEKMapExists(const char* mapIdentifier);

/* A map creation hook: the simulator has just created the map, and the hook
   may add its layer to it. refcon is the value given at registration. */
typedef void (*TVEKMapCreatedCallback_f)(const char* mapIdentifier, void* refcon);

/* Registers a hook, owned by the calling plugin, for the creation of the maps
   TVEK_MAP_USER_INTERFACE and TVEK_MAP_IOS. Hooks are called newest first;
   registering the same hook twice calls it twice. A hook lives until its
   plugin is unloaded. */
TVEK_API void TVEKRegisterMapCreationHook(TVEKMapCreatedCallback_f callback, void* refcon);

/* ---- Layers -------------------------------------------------------------------- */

/*
 * The layer callbacks. Every one receives the layer and the refcon of its
 * TVEKMapLayerParams.
 *
 * Drawing (drawFunc, iconFunc, labelFunc): called in this order each time the
 * simulator draws the layer; each missing one is skipped. Draw lines and fills
 * from drawFunc, icons from iconFunc (TVEKDrawMapIconFromSheet) and labels
 * from labelFunc (TVEKDrawMapLabel).
 *   mapBoundsLBRT                  the part of the map shown: left, bottom,
 *                                  right, top, in map coordinates
 *   zoom                           the map's zoom factor
 *   mapUnitsPerUserInterfaceUnit   map units per unit of the simulator's
 *                                  user interface, to size what is drawn
 *   mapStyle                       the map's current look
 *   projection                     valid during this call only
 * When a callback destroys its layer the callbacks after it are not called.
 */
typedef void (*TVEKMapDrawingCallback_f)(TVEKMapLayerID layer, const float* mapBoundsLBRT,
                                         float zoom, float mapUnitsPerUserInterfaceUnit,
                                         TVEKMapStyle mapStyle, TVEKMapProjectionID projection,
                                         void* refcon);

/* Prepare-cache: called before drawing whenever the simulator wants the
   layer to rebuild what it caches for the area mapTotalBoundsLBRT (left,
   bottom, right, top, in map coordinates, usually more than is shown). */
typedef void (*TVEKMapPrepareCacheCallback_f)(TVEKMapLayerID layer,
                                              const float* mapTotalBoundsLBRT,
                                              TVEKMapProjectionID projection, void* refcon);

/* Will-be-deleted: the layer is going away, because the plugin destroys it
   or because the simulator deletes it (with its map). In the second case the
   handle stays valid until the plugin destroys the layer or is unloaded, but
   the simulator no longer draws it; destroying it from inside this callback
   is the usual answer and does not call the callback again. Not called when
   the plugin is unloaded. */
typedef void (*TVEKMapWillBeDeletedCallback_f)(TVEKMapLayerID layer, void* refcon);

/* What TVEKCreateMapLayer needs. Set structSize to sizeof(TVEKMapLayerParams).
   Every callback may be NULL. The texts need only last during the call. */
typedef struct TVEKMapLayerParams {
    int32_t structSize;                              /* 88 */
    const char* mapIdentifier;                       /* the map to add the layer to */
    TVEKMapLayerKind layerKind;
    TVEKMapWillBeDeletedCallback_f willBeDeletedFunc;
    TVEKMapPrepareCacheCallback_f prepareCacheFunc;
    TVEKMapDrawingCallback_f drawFunc;
    TVEKMapDrawingCallback_f iconFunc;
    TVEKMapDrawingCallback_f labelFunc;
    int showToggle;        /* non-zero: the user may show and hide the layer */
    const char* layerName; /* shown to the user, in the map's list of layers */
    void* refcon;          /* handed back to every callback */
} TVEKMapLayerParams;

/* Creates a layer owned by the calling plugin on the named map. NULL when
   structSize is wrong, when the map does not exist or when the simulator
   refuses the layer. The simulator may already call the layer's callbacks
   while it creates the layer. */
TVEK_API TVEKMapLayerID TVEKCreateMapLayer(const TVEKMapLayerParams* params);
/* Tells the layer's plugin (willBeDeletedFunc, if it is enabled) and removes
   the layer from its map. Any plugin may destroy any layer. 1 when the layer
   was destroyed, 0 when the handle is no layer (never made, or destroyed
   already). */
TVEK_API int TVEKDestroyMapLayer(TVEKMapLayerID layer);

/* ---- Drawing on a layer --------------------------------------------------------- */

/* Draws one icon cut from an image sheet: the sheet at sheetPath is a grid of
   columnCount by rowCount cells, and the icon is the cell at column, row
   (counted from 0, from the bottom left). x, y is its centre in map
   coordinates, heading its turn in degrees (see orientation) and size its
   width in user interface units. Call it from the layer's iconFunc;
   nothing happens for a handle that is no layer. */
TVEK_API void TVEKDrawMapIconFromSheet(TVEKMapLayerID layer, const char* sheetPath, int column,
                                       int row, int columnCount, int rowCount, float x, float y,
                                       float heading, float size,
                                       TVEKMapOrientation orientation);
/* Draws a text label at x, y (map coordinates), turned by heading degrees
   (see orientation). Call it from the layer's labelFunc; nothing happens for
   a handle that is no layer. */
TVEK_API void TVEKDrawMapLabel(TVEKMapLayerID layer, const char* text, float x, float y,
                               TVEKMapOrientation orientation, float heading);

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

/* The parameter record's layout is part of the interface: little-endian,
   64-bit pointers, 88 bytes. */
#define TVEK_MAP_PARAM_AT(field, offset) \
    TVEK_STATIC_ASSERT(map_layer_##field, offsetof(TVEKMapLayerParams, field) == (offset))
TVEK_MAP_PARAM_AT(structSize, 0);
TVEK_MAP_PARAM_AT(mapIdentifier, 8);
TVEK_MAP_PARAM_AT(layerKind, 16);
TVEK_MAP_PARAM_AT(willBeDeletedFunc, 24);
TVEK_MAP_PARAM_AT(prepareCacheFunc, 32);
TVEK_MAP_PARAM_AT(drawFunc, 40);
TVEK_MAP_PARAM_AT(iconFunc, 48);
TVEK_MAP_PARAM_AT(labelFunc, 56);
TVEK_MAP_PARAM_AT(showToggle, 64);
TVEK_MAP_PARAM_AT(layerName, 72);
TVEK_MAP_PARAM_AT(refcon, 80);
TVEK_STATIC_ASSERT(map_layer_params_size, sizeof(TVEKMapLayerParams) == 88);
#undef TVEK_MAP_PARAM_AT

#endif
