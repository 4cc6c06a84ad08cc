// Instances: copies of an object that the host keeps and draws on its own.
// The host does all the work; the library remembers which plugin owns each
// instance, so that the host hears about a plugin's instances when it is
// disabled or enabled, and so that they go when it is unloaded.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKHandles.h"
#include "TVEKHostTable.h"
#include "TVEKLog.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKInstance.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

struct tvek_instance_t {
    TVEKObjectRef object;
    int owner;
    void* hostInstance;
    void* handle;  // what the plugin holds
};

// Every live instance, in creation order, and the handles plugins hold:
// placing runs for every instance every frame, and finds its record without
// a walk of all of them.
std::vector<std::unique_ptr<tvek_instance_t>> s_instances;
TVEKHandleRegistry<tvek_instance_t, TVEKHandleKind::kInstance> s_instanceHandles;

tvek_instance_t* FindInstance(TVEKInstanceRef handle) { return s_instanceHandles.Find(handle); }

// Tells the host about each of the plugin's instances, in creation order.
// Indexes, not iterators: the host is outside code.
void TellHostAboutInstancesOf(int plugin, void (*slot)(void* hostInstance)) {
    for (size_t i = 0; i < s_instances.size(); ++i)
        if (s_instances[i]->owner == plugin) slot(s_instances[i]->hostInstance);
}

}  // namespace

TVEK_API TVEKInstanceRef TVEKCreateInstance(TVEKObjectRef object, const char** datarefs) {
    TVEK_MAIN_THREAD_ONLY(nullptr);
    auto instance = std::make_unique<tvek_instance_t>(
        tvek_instance_t{object, gDispatchedPlugin, nullptr, nullptr});
    instance->handle = s_instanceHandles.Issue(instance.get());
    if (!instance->handle) return nullptr;
    // The host's slot takes the list first.
    instance->hostInstance = gHooks->createInstance(datarefs, object);
    s_instances.push_back(std::move(instance));
    return s_instances.back()->handle;
}

TVEK_API void TVEKDestroyInstance(TVEKInstanceRef handle) {
    TVEK_MAIN_THREAD_ONLY();
    const tvek_instance_t* record = FindInstance(handle);
    if (!record) return;
    const auto found = std::find_if(s_instances.begin(), s_instances.end(),
                                    [record](const auto& i) { return i.get() == record; });
    TVEK_ASSERT(found != s_instances.end());
    if (found == s_instances.end()) return;
    // Out of both lists before the host hears of it, freed after.
    const std::unique_ptr<tvek_instance_t> instance = std::move(*found);
    s_instances.erase(found);
    s_instanceHandles.Retire(instance->handle);
    gHooks->destroyInstance(instance->hostInstance);
}

TVEK_API void TVEKInstanceSetPosition(TVEKInstanceRef handle, const TVEKDrawInfo_t* position,
                                      const float* data) {
    TVEK_MAIN_THREAD_ONLY();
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
        if (instance->owner == plugin) owned.push_back(instance->handle);
    for (TVEKInstanceRef handle : owned) TVEKDestroyInstance(handle);
}

void TVEKInstanceCountRegistrations(int plugin, int* counts) {
    for (const auto& instance : s_instances)
        if (instance->owner == plugin) ++counts[TVEK_REG_INSTANCE];
}
