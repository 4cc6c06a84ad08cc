// Instances: the object instances the host draws by itself (slots 19-24).
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct InstanceSlots {
    static void* CreateInstance(const char** datarefs, void* object) {
        void* handle =
            SlotSupport::NewHandleFor(TVEK_STANDIN_SLOT(createInstance), Join(datarefs, object));
        StandInHost* host = StandInHost::Current();
        if (!host) return handle;
        HostInstance instance{handle, object, {}, {}};
        // The list ends at its first null, and a null list gives no names. The names are copied,
        // and their count later sets how many floats InstanceSetData reads.
        for (const char* const* name = datarefs; name && *name; ++name)
            instance.datarefs.emplace_back(*name);
        host->instances_.push_back(std::move(instance));
        return handle;
    }

    // The host's own lookup: a handle it never gave out changes nothing.
    static HostInstance* InstanceOf(StandInHost& host, void* handle) {
        for (HostInstance& instance : host.instances_)
            if (instance.handle == handle) return &instance;
        return nullptr;
    }

    static void DestroyInstance(void* handle) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(destroyInstance), Join(handle));
        // Erasing shifts later entries, so no HostInstance pointer may be kept across this call.
        std::erase_if(host->instances_,
                      [handle](const HostInstance& i) { return i.handle == handle; });
    }

    static void InstanceSetPosition(void* handle, float x, float y, float z, float heading,
                                    float pitch, float roll) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(instanceSetPosition),
                     Join(handle, x, y, z, heading, pitch, roll));
        // Looked up only after Record, whose observer may run code that changes the list and would
        // leave an earlier pointer dangling.
        if (HostInstance* instance = InstanceOf(*host, handle)) {
            instance->position = {x, y, z, heading, pitch, roll};
            instance->placed = true;
        }
    }

    static void InstanceSetData(void* handle, const float* data) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(TVEK_STANDIN_SLOT(instanceSetData), Join(handle, data));
        HostInstance* instance = InstanceOf(*host, handle);
        // With three dataref names this reads data[0] to data[2], so the caller must supply that
        // many. Null data keeps the earlier values.
        if (instance && data) instance->data.assign(data, data + instance->datarefs.size());
    }

    // Enable and disable share this body; the slot signature carries only a handle, so the
    // recorded slot number and the new state are fixed at compile time.
    template <int Slot, bool Shown>
    static void ShowInstance(void* handle) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        host->Record(Slot, Join(handle));
        if (HostInstance* instance = InstanceOf(*host, handle)) instance->shown = Shown;
    }
};

// Must run after FillGraphicsSlots, which would overwrite these entries with pass-throughs.
void FillInstanceSlots(TVEKHostHooks& h) {
    h.createInstance = &InstanceSlots::CreateInstance;
    h.destroyInstance = &InstanceSlots::DestroyInstance;
    h.instanceSetPosition = &InstanceSlots::InstanceSetPosition;
    h.instanceSetData = &InstanceSlots::InstanceSetData;
    h.instanceEnable = &InstanceSlots::ShowInstance<TVEK_STANDIN_SLOT(instanceEnable), true>;
    h.instanceDisable = &InstanceSlots::ShowInstance<TVEK_STANDIN_SLOT(instanceDisable), false>;
}

}  // namespace tvek_host
