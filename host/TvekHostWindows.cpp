#include "TvekHostWindows.h"

#include <TVEK/TVEKPlugin.h>

namespace tvek_tool {

std::vector<Window> LiveWindows() {
    std::vector<Window> live;
    TVEKDiagnosticsEnumerateWindows(
        [](const TVEKDiagnosticsWindow* state, void* refcon) {
            char name[256] = {}, path[256] = {}, signature[256] = {}, description[256] = {};
            if (state->owner > 0) TVEKGetPluginInfo(state->owner, name, path, signature, description);
            static_cast<std::vector<Window>*>(refcon)->push_back({*state, path, name});
        },
        &live);
    return live;
}

}  // namespace tvek_tool
