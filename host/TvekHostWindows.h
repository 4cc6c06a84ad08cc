// The plugins' windows as the library stacks them, front-most first, with
// the owner's path and name: the report matches windows to plugins by path
// (ids change across reloads), the snapshot labels them by name.
#pragma once

#include <TVEK/TVEKDiagnostics.h>

#include <string>
#include <vector>

namespace tvek_tool {

struct Window {
    TVEKDiagnosticsWindow state;
    std::string ownerPath;
    std::string ownerName;
};

std::vector<Window> LiveWindows();

}  // namespace tvek_tool
