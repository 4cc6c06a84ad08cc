// Map layers: plugin layers on the host's maps, the hooks that let plugins
// add them as the host creates its maps, and the map drawing calls that need
// a layer.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHostTable.h"
#include "TVEKPluginTable.h"
#include "TVEKResourceList.h"

#include <TVEK/TVEKMap.h>

#include <cstring>
#include <initializer_list>

namespace {

struct TVEKMapLayerCallbackRecord : TVEKResource_t<TVEKMapLayerCallbackRecord> {
    TVEKMapWillBeDeletedCallback_f willBeDeletedFunc;
    TVEKMapPrepareCacheCallback_f prepareCacheFunc;
    TVEKMapDrawingCallback_f drawFunc;
    TVEKMapDrawingCallback_f iconFunc;
    TVEKMapDrawingCallback_f labelFunc;
    void* refcon;
    // Its will-be-deleted callback is running: the layer is not announced
    // again from inside it.
    bool announcing;
};

struct TVEKMapCreationCallbackRecord : TVEKResource_t<TVEKMapCreationCallbackRecord> {
    TVEKMapCreatedCallback_f callback;
    void* refcon;
};

// The newest first.
TVEKResourceList<TVEKMapLayerCallbackRecord, TVEKHandleKind::kMapLayer> gMapLayers;
TVEKResourceList<TVEKMapCreationCallbackRecord, TVEKHandleKind::kMapCreationHook>
    gMapCreationCallbacks;

constexpr int kMapLayerParamsSize = 88;
static_assert(sizeof(TVEKMapLayerParams) == kMapLayerParamsSize);

// The maps whose creation the creation hooks hear of.
constexpr const char* kExtensibleMaps[] = {TVEK_MAP_USER_INTERFACE, TVEK_MAP_IOS};

bool IsExtensibleMap(const char* map) {
    if (!map) return false;
    for (const char* known : kExtensibleMaps)
        if (std::strcmp(map, known) == 0) return true;
    return false;
}

// Every use of a layer that may run plugin or host code pins gMapLayers, so
// that a layer destroyed meanwhile stays readable until the use is over:
//     const auto pin = gMapLayers.PinRecords();
// A layer removed while pinned is still linked but already gone to plugins
// and the host: it is neither drawn nor told, and cannot be destroyed again.
TVEKMapLayerCallbackRecord* LiveLayer(const void* handle) { return gMapLayers.FindLive(handle); }

// Calls the will-be-deleted callback, inside the caller's scope for the
// owner, unless it is running already for this layer.
void AnnounceDeletion(TVEKMapLayerCallbackRecord& layer) {
    if (!layer.willBeDeletedFunc || layer.announcing) return;
    struct StAnnouncing {
        explicit StAnnouncing(TVEKMapLayerCallbackRecord& r) : layer(r) { layer.announcing = true; }
        ~StAnnouncing() { layer.announcing = false; }
        TVEKMapLayerCallbackRecord& layer;
    } announcing(layer);
    layer.willBeDeletedFunc(layer.handle(), layer.refcon);
}

}  // namespace

// ---- Creation hooks ------------------------------------------------------------

TVEK_API void TVEKRegisterMapCreationHook(TVEKMapCreatedCallback_f callback, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    gMapCreationCallbacks.Add(
        new TVEKMapCreationCallbackRecord{{gDispatchedPlugin}, callback, refcon});
}

// The host has just created a map.
TVEK_API void TVEKMapCreated(const char* mapIdentifier) {
    TVEK_MAIN_THREAD_ONLY();
    if (!IsExtensibleMap(mapIdentifier)) return;
    for (TVEKMapCreationCallbackRecord* hook : gMapCreationCallbacks.LiveRecords())
        if (hook->callback)
            TVEKDispatch(hook->owner, TVEK_CALL_MAP, [&] { hook->callback(mapIdentifier, hook->refcon); });
}

// ---- Layers ----------------------------------------------------------------------

TVEK_API TVEKMapLayerID TVEKCreateMapLayer(const TVEKMapLayerParams* params) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    if (!params || params->structSize != kMapLayerParamsSize) return nullptr;
    auto* layer = new TVEKMapLayerCallbackRecord{
        {gDispatchedPlugin}, params->willBeDeletedFunc, params->prepareCacheFunc,
        params->drawFunc, params->iconFunc, params->labelFunc, params->refcon, false};
    // Listed before the host hears of it, since the host may call the
    // layer's hooks while it makes the layer, and those may destroy it.
    const auto pin = gMapLayers.PinRecords();
    void* const handle = gMapLayers.Add(layer);
    if (!handle) return nullptr;
    const int made = gHooks->createMapLayer(handle, params->mapIdentifier, params->layerKind,
                                            params->showToggle, params->layerName);
    if (!made) gMapLayers.Remove(layer);
    return made && !layer->is_dead() ? handle : nullptr;
}

TVEK_API int TVEKDestroyMapLayer(TVEKMapLayerID handle) {
    TVEK_MAIN_THREAD_ONLY(0);
    const auto pin = gMapLayers.PinRecords();
    TVEKMapLayerCallbackRecord* layer = LiveLayer(handle);
    if (!layer) return 0;
    // Removed before the owner is told: a destroy of the same layer from
    // inside the callback or the host call finds it gone, and the record
    // lasts until the pin's walk ends.
    gMapLayers.Remove(layer);
    // The host hears of it with the owner current, too.
    const bool told = TVEKCanDispatchTo(layer->owner);
    StDispatchCallback scope(layer->owner, TVEK_CALL_MAP);
    if (told) AnnounceDeletion(*layer);
    gHooks->destroyMapLayer(layer->handle());
    return 1;
}

// ---- The host's layer hooks -------------------------------------------------------

TVEK_API int TVEKNeedsMapLayerDrawingHooks(void) {
    TVEK_MAIN_THREAD_ONLY(0);
    for (TVEKMapLayerCallbackRecord* layer : gMapLayers.LiveRecords())
        if (layer->drawFunc || layer->iconFunc || layer->prepareCacheFunc) return 1;
    return 0;
}

TVEK_API void TVEKDoMapLayerDrawingHook(void* handle, float* bounds, float zoom,
                                        float mapUnitsPerUserInterfaceUnit, int mapStyle,
                                        void* projection) {
    TVEK_MAIN_THREAD_ONLY();
    const auto pin = gMapLayers.PinRecords();
    TVEKMapLayerCallbackRecord* layer = LiveLayer(handle);
    if (!layer) return;
    using Member = TVEKMapDrawingCallback_f TVEKMapLayerCallbackRecord::*;
    for (Member member : {&TVEKMapLayerCallbackRecord::drawFunc,
                          &TVEKMapLayerCallbackRecord::iconFunc,
                          &TVEKMapLayerCallbackRecord::labelFunc}) {
        // Each callback may destroy the layer, which ends the drawing, or
        // disable its owner, which skips the rest.
        if (layer->is_dead()) return;
        const TVEKMapDrawingCallback_f callback = layer->*member;
        if (!callback) continue;
        TVEKDispatch(layer->owner, TVEK_CALL_MAP, [&] {
            callback(layer->handle(), bounds, zoom, mapUnitsPerUserInterfaceUnit, mapStyle,
                     projection, layer->refcon);
        });
    }
}

TVEK_API void TVEKDoMapLayerPrepareCacheHook(void* handle, float* bounds, void* projection) {
    TVEK_MAIN_THREAD_ONLY();
    const auto pin = gMapLayers.PinRecords();
    TVEKMapLayerCallbackRecord* layer = LiveLayer(handle);
    if (!layer || !layer->prepareCacheFunc) return;
    TVEKDispatch(layer->owner, TVEK_CALL_MAP, [&] {
        layer->prepareCacheFunc(layer->handle(), bounds, projection, layer->refcon);
    });
}

// The host deleted the layer on its side, usually with its map; the record
// stays until the plugin destroys it or is unloaded.
TVEK_API void TVEKMapLayerWillBeDeleted(void* handle) {
    TVEK_MAIN_THREAD_ONLY();
    const auto pin = gMapLayers.PinRecords();
    TVEKMapLayerCallbackRecord* layer = LiveLayer(handle);
    if (!layer || !layer->willBeDeletedFunc) return;
    TVEKDispatch(layer->owner, TVEK_CALL_MAP, [layer] { AnnounceDeletion(*layer); });
}

// ---- Drawing on a layer ------------------------------------------------------------

TVEK_API void TVEKDrawMapIconFromSheet(TVEKMapLayerID layer, const char* sheetPath, int column,
                                       int row, int columnCount, int rowCount, float x, float y,
                                       float heading, float size,
                                       TVEKMapOrientation orientation) {
    TVEK_MAIN_THREAD_ONLY();
    if (LiveLayer(layer))
        gHooks->drawMapIconFromSheet(layer, sheetPath, column, row, columnCount, rowCount, x, y,
                                     heading, size, orientation);
}

TVEK_API void TVEKDrawMapLabel(TVEKMapLayerID layer, const char* text, float x, float y,
                               TVEKMapOrientation orientation, float heading) {
    TVEK_MAIN_THREAD_ONLY();
    if (LiveLayer(layer)) gHooks->drawMapLabel(layer, text, x, y, orientation, heading);
}

// ---- Unloading ---------------------------------------------------------------------

// The plugin is gone: its layers leave the host's maps untold, and its
// creation hooks go.
void TVEKMapCleanupHook(int plugin) {
    for (TVEKMapLayerCallbackRecord* layer : gMapLayers.LiveRecords()) {
        if (layer->owner != plugin) continue;
        gMapLayers.Remove(layer);
        gHooks->destroyMapLayer(layer->handle());
    }
    gMapCreationCallbacks.RemoveOwnedBy(plugin);
}

void TVEKMapCountRegistrations(int plugin, int* counts) {
    counts[TVEK_REG_MAP_LAYER] += gMapLayers.CountOwnedBy(plugin);
}
