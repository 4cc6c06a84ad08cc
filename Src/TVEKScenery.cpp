// Scenery: terrain probes bound to the host's probes, and the objects that
// plugins load (at once or in the background), draw and unload.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKDeliveries.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHandles.h"
#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKScenery.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

// ---- Terrain probes ----------------------------------------------------------------

namespace {

struct TVEKProbe_t {
    int owner;
    int type;
    int hostProbe;
    void* handle;  // what the plugin holds
};

// Every live probe, in creation order, and the handles plugins hold.
std::vector<std::unique_ptr<TVEKProbe_t>> gProbes;
TVEKHandleRegistry<TVEKProbe_t, TVEKHandleKind::kProbe> gProbeHandles;
// Host probes are never destroyed: the numbers of those bound to no probe
// wait here, and the lowest is reused first.
std::set<int> gFreeProbes;
// Each plugin's objects, in the order it obtained them; a handle the host
// returned twice stands twice. Being listed here is what makes an object the
// plugin's.
std::map<int, std::vector<TVEKObjectRef>> gObjects;

constexpr int kProbeInfoSize = 44;
static_assert(sizeof(TVEKProbeInfo_t) == kProbeInfoSize);

TVEKProbe_t* FindProbe(TVEKProbeRef handle) { return gProbeHandles.Find(handle); }

int BindHostProbe() {
    if (gFreeProbes.empty()) return gHooks->createProbe();
    const int number = *gFreeProbes.begin();
    gFreeProbes.erase(gFreeProbes.begin());
    return number;
}

}  // namespace

TVEK_API TVEKProbeRef TVEKCreateProbe(TVEKProbeType type) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    auto probe = std::make_unique<TVEKProbe_t>();
    probe->owner = gDispatchedPlugin;
    probe->type = type;
    probe->handle = gProbeHandles.Issue(probe.get());
    if (!probe->handle) return nullptr;
    probe->hostProbe = BindHostProbe();
    gProbes.push_back(std::move(probe));
    return gProbes.back()->handle;
}

TVEK_API void TVEKDestroyProbe(TVEKProbeRef handle) {
    TVEK_MAIN_THREAD_ONLY();
    TVEKProbe_t* probe = FindProbe(handle);
    if (!probe) return;
    gFreeProbes.insert(probe->hostProbe);
    gProbeHandles.Retire(handle);
    std::erase_if(gProbes, [probe](const auto& p) { return p.get() == probe; });
}

TVEK_API TVEKProbeResult TVEKProbeTerrainXYZ(TVEKProbeRef handle, float x, float y, float z,
                                             TVEKProbeInfo_t* info) {
    TVEK_MAIN_THREAD_ONLY(TVEK_PROBE_ERROR);
    const TVEKProbe_t* found = FindProbe(handle);
    if (!found) return TVEK_PROBE_ERROR;
    const TVEKProbe_t& probe = *found;
    if (probe.type != TVEK_PROBE_VERTICAL) return TVEK_PROBE_ERROR;
    if (!info || info->structSize != kProbeInfoSize) return TVEK_PROBE_ERROR;
    const float point[3] = {x, y, z};
    const int hit = gHooks->probeTerrainXYZ(probe.hostProbe, point, info->location, info->normal,
                                            info->velocity, &info->isWater);
    return hit ? TVEK_PROBE_HIT : TVEK_PROBE_MISSED;
}

// ---- Objects -------------------------------------------------------------------------

namespace {

constexpr int kDrawInfoSize = 28;
static_assert(sizeof(TVEKDrawInfo_t) == kDrawInfoSize);

// One background load in flight, on its way to the plugin that asked.
class TVEKObjectCompletion_t final : public TVEKDelivery {
public:
    TVEKObjectCompletion_t(int owner, TVEKObjectLoaded_f loaded, void* refcon)
        : callback(loaded), reference(refcon) {
        plugin = owner;
    }

    void DeliverToPlugin(bool pluginGone) override;
    // The routine the host calls when the load is done.
    static void AsyncCB(void* loaded, void* completion);

    TVEKObjectLoaded_f callback;
    void* reference;
    TVEKObjectRef object = nullptr;
};

void TVEKObjectCompletion_t::DeliverToPlugin(bool pluginGone) {
    // The last use of this record, however it ends.
    const std::unique_ptr<TVEKObjectCompletion_t> self(this);
    if (pluginGone) {
        // Nobody wants the object any more; a failed load left none to give
        // back, and a host need not take a null object.
        if (object) gHooks->unloadObject(object);
        return;
    }
    // The object becomes the plugin's only once the callback has seen it.
    if (callback) callback(object, reference);
    if (object) gObjects[plugin].push_back(object);
}

void TVEKObjectCompletion_t::AsyncCB(void* loaded, void* completion) {
    auto* self = static_cast<TVEKObjectCompletion_t*>(completion);
    if (!self) return;
    self->object = loaded;
    TVEKSendDelivery(self);
}

bool Owns(int plugin, TVEKObjectRef object) {
    const auto found = gObjects.find(plugin);
    if (found == gObjects.end()) return false;
    const std::vector<TVEKObjectRef>& owned = found->second;
    return std::find(owned.begin(), owned.end(), object) != owned.end();
}

bool AllDrawInfoSizesRight(int count, const TVEKDrawInfo_t* locations) {
    return std::all_of(locations, locations + count,
                       [](const TVEKDrawInfo_t& at) { return at.structSize == kDrawInfoSize; });
}

}  // namespace

TVEK_API TVEKObjectRef TVEKLoadObject(const char* path) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    TVEKObjectRef object = gHooks->loadObject(path);
    if (object) gObjects[gDispatchedPlugin].push_back(object);
    return object;
}

TVEK_API void TVEKLoadObjectAsync(const char* path, TVEKObjectLoaded_f callback, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    auto* completion = new TVEKObjectCompletion_t(gDispatchedPlugin, callback, refcon);
    TVEKQueueDelivery(completion);
    gHooks->loadObjectAsync(path, &TVEKObjectCompletion_t::AsyncCB, completion);
}

TVEK_API void TVEKDrawObjects(TVEKObjectRef object, int count, TVEKDrawInfo_t* locations,
                              int option1, int option2) {
    TVEK_MAIN_THREAD_ONLY();
    // Checks exist only to tell the plugin, so they cost nothing without a
    // callback to tell.
    if (TVEKHasError()) {
        if (!Owns(gDispatchedPlugin, object)) {
            TVEKSendError("Illegal object, or object not owned by this plugin.");
            return;
        }
        if (count <= 0 || !locations) return;
        if (!AllDrawInfoSizesRight(count, locations)) {
            TVEKSendError("Struct size mismatch for TVEKDrawObjects");
            return;
        }
    }
    if (!locations) return;
    const auto draw = gHooks->drawObjects;  // the host's table does not change
    for (int i = 0; i < count; ++i) {
        const TVEKDrawInfo_t& at = locations[i];
        draw(object, option1, option2, at.x, at.y, at.z, at.heading, at.pitch, at.roll);
    }
}

TVEK_API void TVEKUnloadObject(TVEKObjectRef object) {
    TVEK_MAIN_THREAD_ONLY();
    const auto found = gObjects.find(gDispatchedPlugin);
    if (found != gObjects.end()) {
        std::vector<TVEKObjectRef>& owned = found->second;
        if (const auto at = std::find(owned.begin(), owned.end(), object); at != owned.end()) {
            owned.erase(at);
            gHooks->unloadObject(object);
            return;
        }
    }
    TVEKSendError("Unknown object for TVEKUnloadObject");
}

// ---- Cleanup -------------------------------------------------------------------------

void TVEKSceneryCleanupHook(int plugin) {
    std::vector<TVEKProbeRef> probes;
    for (const auto& probe : gProbes)
        if (probe->owner == plugin) probes.push_back(probe->handle);
    for (TVEKProbeRef probe : probes) TVEKDestroyProbe(probe);

    const auto found = gObjects.find(plugin);
    if (found == gObjects.end()) return;
    std::vector<TVEKObjectRef> objects;
    objects.swap(found->second);
    for (TVEKObjectRef object : objects) gHooks->unloadObject(object);
}

void TVEKSceneryCountRegistrations(int plugin, int* counts) {
    for (const auto& probe : gProbes)
        if (probe->owner == plugin) ++counts[TVEK_REG_PROBE];
    if (const auto found = gObjects.find(plugin); found != gObjects.end())
        counts[TVEK_REG_OBJECT] += static_cast<int>(found->second.size());
}
