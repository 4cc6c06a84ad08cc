/*
 * MapLayer: puts a layer with a marker and its name on the simulator's user
 * interface map, in plain C. It shows
 *  - waiting for the map with a map creation hook (TVEKRegisterMapCreationHook)
 *    and checking for a map that exists already (TVEKMapExists);
 *  - creating the layer from that hook (TVEKCreateMapLayer) with drawing,
 *    icon, label, prepare-cache and will-be-deleted callbacks;
 *  - placing things with the map's projection (TVEKMapProject) and drawing
 *    an icon and a label from the icon and label callbacks;
 *  - forgetting the layer when the simulator deletes it, and destroying it
 *    when the plugin stops.
 * It is installed as Resources/plugins/MapLayer.tvk.
 */
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKUtilities.h>

#include <stdio.h>
#include <string.h>

#include "ExampleLog.h"

/* The place the plugin marks. */
#define MARKER_LATITUDE 47.4647
#define MARKER_LONGITUDE 8.5492
#define MARKER_NAME "Home field"
/* How many draws are reported in the log. */
#define LOGGED_DRAWS 2

typedef struct MapState {
    TVEKMapLayerID layer;
    float markerX, markerY; /* map coordinates, from the last draw's projection */
    int draws;
} MapState;

static MapState s_map;

/* Lines and fills would go here; this layer only finds where its marker is. */
static void DrawLayer(TVEKMapLayerID layer, const float* mapBoundsLBRT, float zoom,
                      float mapUnitsPerUserInterfaceUnit, TVEKMapStyle mapStyle,
                      TVEKMapProjectionID projection, void* refcon) {
    MapState* state = (MapState*)refcon;
    (void)layer;
    (void)mapUnitsPerUserInterfaceUnit;
    (void)mapStyle;
    /* The simulator may leave the outputs alone: start from the map's centre. */
    state->markerX = (mapBoundsLBRT[0] + mapBoundsLBRT[2]) / 2.0f;
    state->markerY = (mapBoundsLBRT[1] + mapBoundsLBRT[3]) / 2.0f;
    TVEKMapProject(projection, MARKER_LATITUDE, MARKER_LONGITUDE, &state->markerX,
                   &state->markerY);
    if (++state->draws <= LOGGED_DRAWS)
        Log("MapLayer: drawing at zoom %g, marker at %g, %g\n", (double)zoom,
            (double)state->markerX, (double)state->markerY);
}

static void DrawIcons(TVEKMapLayerID layer, const float* mapBoundsLBRT, float zoom,
                      float mapUnitsPerUserInterfaceUnit, TVEKMapStyle mapStyle,
                      TVEKMapProjectionID projection, void* refcon) {
    const MapState* state = (const MapState*)refcon;
    (void)mapBoundsLBRT;
    (void)zoom;
    (void)mapUnitsPerUserInterfaceUnit;
    (void)mapStyle;
    (void)projection;
    /* The top left cell of a two by two sheet, pointing north-east. */
    TVEKDrawMapIconFromSheet(layer, "Resources/plugins/MapLayer/markers.png", 0, 1, 2, 2,
                             state->markerX, state->markerY, 45.0f, 24.0f,
                             TVEK_MAP_ORIENTATION_MAP);
}

static void DrawLabels(TVEKMapLayerID layer, const float* mapBoundsLBRT, float zoom,
                       float mapUnitsPerUserInterfaceUnit, TVEKMapStyle mapStyle,
                       TVEKMapProjectionID projection, void* refcon) {
    const MapState* state = (const MapState*)refcon;
    (void)mapBoundsLBRT;
    (void)zoom;
    (void)mapStyle;
    (void)projection;
    /* Just below the icon, upright on the screen. */
    TVEKDrawMapLabel(layer, MARKER_NAME, state->markerX,
                     state->markerY - 20.0f * mapUnitsPerUserInterfaceUnit,
                     TVEK_MAP_ORIENTATION_SCREEN, 0.0f);
}

static void PrepareCache(TVEKMapLayerID layer, const float* mapTotalBoundsLBRT,
                         TVEKMapProjectionID projection, void* refcon) {
    (void)layer;
    (void)projection;
    (void)refcon;
    Log("MapLayer: preparing for %g, %g to %g, %g\n", (double)mapTotalBoundsLBRT[0],
        (double)mapTotalBoundsLBRT[1], (double)mapTotalBoundsLBRT[2],
        (double)mapTotalBoundsLBRT[3]);
}

static void LayerWillBeDeleted(TVEKMapLayerID layer, void* refcon) {
    MapState* state = (MapState*)refcon;
    Log("MapLayer: the layer goes\n");
    /* Whether the plugin or the simulator deleted it, the handle is done. */
    if (state->layer == layer) {
        state->layer = NULL;
        TVEKDestroyMapLayer(layer);
    }
}

static void CreateLayer(const char* mapIdentifier) {
    TVEKMapLayerParams params;
    if (s_map.layer) return;
    memset(&params, 0, sizeof params);
    params.structSize = sizeof params;
    params.mapIdentifier = mapIdentifier;
    params.layerKind = TVEK_MAP_LAYER_MARKINGS;
    params.willBeDeletedFunc = LayerWillBeDeleted;
    params.prepareCacheFunc = PrepareCache;
    params.drawFunc = DrawLayer;
    params.iconFunc = DrawIcons;
    params.labelFunc = DrawLabels;
    params.showToggle = 1;
    params.layerName = "Home field";
    params.refcon = &s_map;
    s_map.layer = TVEKCreateMapLayer(&params);
    Log("MapLayer: %s a layer on %s\n", s_map.layer ? "made" : "could not make", mapIdentifier);
}

static void MapCreated(const char* mapIdentifier, void* refcon) {
    (void)refcon;
    if (strcmp(mapIdentifier, TVEK_MAP_USER_INTERFACE) == 0) CreateLayer(mapIdentifier);
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    strcpy(outName, "MapLayer");
    strcpy(outSignature, "tvek.examples.maplayer");
    strcpy(outDescription, "Example plugin: marks a place on the user interface map.");
    TVEKRegisterMapCreationHook(MapCreated, NULL);
    /* The hook hears only of maps made from now on. */
    if (TVEKMapExists(TVEK_MAP_USER_INTERFACE)) CreateLayer(TVEK_MAP_USER_INTERFACE);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {
    /* The library would take the layer off the map anyway; this is tidier. */
    TVEKMapLayerID layer = s_map.layer;
    s_map.layer = NULL;
    if (layer) TVEKDestroyMapLayer(layer);
}

/* While disabled, the layer stays on the map but is not drawn. */
TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    (void)message;
    (void)param;
}
