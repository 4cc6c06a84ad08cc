/*
 * Collects the windows the library enumerates, each copied with its owner's texts as they are now.
 */
#include "TvekHostWindows.h"

#include "TvekHostLedger.h"

namespace tvek_tool {

std::vector<Window> LiveWindows() {
    std::vector<Window> live;
    TVEKDiagnosticsEnumerateWindows(
        [](const TVEKDiagnosticsWindow* state, void* refcon) {
            // Owner ids of zero or below skip the lookup and get default texts.
            const PluginText info = state->owner > 0 ? InfoOf(state->owner) : PluginText{};
            static_cast<std::vector<Window>*>(refcon)->push_back({*state, info.path, info.name});
        },
        &live);
    return live;
}

}  // namespace tvek_tool
