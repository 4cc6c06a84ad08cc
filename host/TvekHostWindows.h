// The windows of the plugins as tvek-host knows them. The library tells a
// host nothing about classic windows, so tvek-host watches the plugins'
// calls that create, destroy and raise windows: it defines those exports
// itself, records the call, and forwards it to the library's own. Both kinds
// are watched, so that the order is the library's stacking order.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace tvek_tool {

struct WatchedWindow {
    void* handle;
    bool guiBacked;
    int owner;                 // the plugin current at creation
    std::string ownerPath;
    std::array<int, 4> ltrb;   // left, top, right, bottom, as TVEKGetWindowGeometry says
    bool visible;
    bool focused;
};

// The live windows, front-most first, with their state as the library
// reports it now.
std::vector<WatchedWindow> LiveWindows();

}  // namespace tvek_tool
