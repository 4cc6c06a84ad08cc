// Instances: copies of an object that the host keeps and draws on its own.
// The host does all the work; the library remembers which plugin owns each
// instance, so that the host hears about a plugin's instances when it is
// disabled or enabled, and so that they go when it is unloaded.

#include "TVEKPrivate.h"

#include <TVEK/TVEKInstance.h>

#include <algorithm>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

struct tvek_instance_t {
    TVEKObjectRef object;
    int owner;
    void* hostInstance;
};

// Every live instance, in creation order; the records' addresses are the
// plugins' handles.
std::vector<std::unique_ptr<tvek_instance_t>> s_instances;
// The same records by address: placing runs for every instance every frame,
// and must find its record without a walk of all of them.
std::unordered_set<const void*> s_liveInstances;

// Handles are looked up by address only, so that a stale or made-up handle
// is never read through.
tvek_instance_t* FindInstance(TVEKInstanceRef handle) {
    if (!s_liveInstances.contains(handle)) return nullptr;
    return static_cast<tvek_instance_t*>(handle);
}

// Tells the host about each of the plugin's instances, in creation order.
// Indexes, not iterators: the host is outside code.
void TellHostAboutInstancesOf(int plugin, void (*slot)(void* hostInstance)) {
    for (size_t i = 0; i < s_instances.size(); ++i)
        if (s_instances[i]->owner == plugin) slot(s_instances[i]->hostInstance);
}

}  // namespace

TVEK_API TVEKInstanceRef TVEKCreateInstance(TVEKObjectRef object, const char** datarefs) {
    auto instance = std::make_unique<tvek_instance_t>(
        tvek_instance_t{object, gDispatchedPlugin, nullptr});
    // The host's slot takes the list first.
    instance->hostInstance = gHooks->createInstance(datarefs, object);
    s_liveInstances.insert(instance.get());
    s_instances.push_back(std::move(instance));
    return s_instances.back().get();
}

TVEK_API void TVEKDestroyInstance(TVEKInstanceRef handle) {
    if (!FindInstance(handle)) return;
    const auto found = std::find_if(s_instances.begin(), s_instances.end(),
                                    [handle](const auto& i) { return i.get() == handle; });
    TVEK_ASSERT(found != s_instances.end());
    if (found == s_instances.end()) return;
    // Out of both lists before the host hears of it, freed after.
    const std::unique_ptr<tvek_instance_t> instance = std::move(*found);
    s_instances.erase(found);
    s_liveInstances.erase(instance.get());
    gHooks->destroyInstance(instance->hostInstance);
}

TVEK_API void TVEKInstanceSetPosition(TVEKInstanceRef handle, const TVEKDrawInfo_t* position,
                                      const float* data) {
    const tvek_instance_t* instance = FindInstance(handle);
    if (!instance) return;
    void* const hostInstance = instance->hostInstance;
    gHooks->instanceSetData(hostInstance, data);
    if (!position) return;
    // Like drawing an object: heading before pitch.
    gHooks->instanceSetPosition(hostInstance, position->x, position->y, position->z,
                                position->heading, position->pitch, position->roll);
}

void TVEKInstanceEnableHook(int plugin) {
    TellHostAboutInstancesOf(plugin, gHooks->instanceEnable);
}

void TVEKInstanceDisableHook(int plugin) {
    TellHostAboutInstancesOf(plugin, gHooks->instanceDisable);
}

void TVEKInstanceCleanupHook(int plugin) {
    std::vector<TVEKInstanceRef> owned;
    for (const auto& instance : s_instances)
        if (instance->owner == plugin) owned.push_back(instance.get());
    for (TVEKInstanceRef handle : owned) TVEKDestroyInstance(handle);
}
