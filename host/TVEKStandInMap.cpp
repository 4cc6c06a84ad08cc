// Map layers: the layers the host has on its maps (slots 70-78).
#include "TVEKStandInSlots.h"

namespace tvek_host {

struct MapSlots {
    // A result of 0 set for this slot refuses the layer: mapLayers_ stays as it was and the
    // library gets 0, though the call is still recorded. With no result set the answer is 1 and
    // the layer is kept, with null texts stored as empty ones.
    static int CreateMapLayer(void* layer, const char* map, int kind, int showToggle,
                              const char* name) {
        StandInHost* host = StandInHost::Current();
        if (!host) return 0;
        const int made = SlotSupport::Answer(*host, TVEK_STANDIN_SLOT(createMapLayer), 1);
        if (made)
            host->mapLayers_.push_back({layer, map ? map : "", kind, showToggle, name ? name : ""});
        host->Record(TVEK_STANDIN_SLOT(createMapLayer), Join(layer, map, kind, showToggle, name));
        return made;
    }

    static void DestroyMapLayer(void* layer) {
        StandInHost* host = StandInHost::Current();
        if (!host) return;
        // Removes by the layer's handle. One that was never kept, because its creation was
        // answered with 0, matches nothing.
        std::erase_if(host->mapLayers_, [layer](const HostMapLayer& l) { return l.layer == layer; });
        host->Record(TVEK_STANDIN_SLOT(destroyMapLayer), Join(layer));
    }
};

void FillMapSlots(TVEKHostHooks& h) {
    TVEK_STANDIN_NEUTRAL(h, drawMapIconFromSheet);
    TVEK_STANDIN_NEUTRAL(h, drawMapLabel);
    h.createMapLayer = &MapSlots::CreateMapLayer;
    h.destroyMapLayer = &MapSlots::DestroyMapLayer;
}

}  // namespace tvek_host
