// tvek-host: runs the library on a simulator folder with the stand-in host.
// It loads and enables the plugins of <folder>/Resources/plugins, runs a few
// frames, shuts down, and prints the host's log as it is written. After the
// frames it runs the Commands example's command once, as if its key were
// pressed. Before it shuts down it prints the menus that the plugins built, picks the items
// named by --pick as a user would, and prints the menus again. After the
// frames it also prints the object instances that the host keeps. Once the
// plugins are enabled it creates the user interface map, so that their map
// creation hooks add layers, and it draws the map's layers every frame.
// Each frame it also asks, as a simulator does, how many of its other
// aircraft to handle and which model each is to load, and prints what changed.
#include "TVEKStandInHost.h"

#include <TVEK/TVEKMap.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr int kDefaultFrames = 3;
constexpr float kFrameSeconds = 0.05f;
constexpr int kExitBadUsage = 2;
constexpr int kExitAssertions = 1;
// Background object loads finish this many frames after they were asked for.
constexpr int kAsyncLoadFrames = 2;

int Usage() {
    std::fprintf(stderr, "usage: tvek-host <simulator folder> [frames] [--pick <item id>]...\n");
    return kExitBadUsage;
}

// A count of frames, or -1 when the text is not one.
int ParseFrames(const char* text) {
    char* end = nullptr;
    long frames = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || frames < 0 || frames > 1000000) return -1;
    return static_cast<int>(frames);
}

// Shows the frames in which a plugin placed the camera.
void ReportCamera(const tvek_host::StandInHost& host, int frame) {
    if (host.LastCameraHookResult() != 0) return;
    const auto& c = host.Camera();
    std::printf("tvek-host: frame %d: camera set by a plugin: x=%g y=%g z=%g pitch=%g "
                "heading=%g roll=%g zoom=%g\n",
                frame, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
}

// ---- Menus ----------------------------------------------------------------------

using tvek_host::HostMenu;
using tvek_host::StandInHost;

// Deeper than any menu a plugin builds; stops a host handle given twice from
// printing forever.
constexpr int kMaxMenuDepth = 16;

bool IsLiveMenu(const StandInHost& host, void* handle) {
    for (const HostMenu& menu : host.Menus())
        if (menu.handle == handle) return true;
    return false;
}

// The check mark and enabled state come from the library, as a simulator
// asks for them each time it draws a menu.
void PrintItems(const StandInHost& host, const HostMenu& menu, int depth) {
    const std::string indent(2 * depth + 2, ' ');
    for (size_t position = 0; position < menu.items.size(); ++position) {
        const tvek_host::HostMenuItem& item = menu.items[position];
        const int at = static_cast<int>(position);
        int mark = -1;
        const bool answered = TVEKCheckMenuHook(menu.handle, at, &mark) == 0;
        const char* check = !answered || mark < 0 ? "" : mark ? "[x] " : "[ ] ";
        const bool separator = item.name == "-";
        std::printf("%s#%d %s%s%s%s\n", indent.c_str(), item.id, check,
                    separator ? "-----" : item.name.c_str(), item.command ? " (command)" : "",
                    TVEKMenuItemEnabled(menu.handle, at) ? "" : " (disabled)");
        if (depth >= kMaxMenuDepth) continue;
        for (const HostMenu& sub : host.Menus())
            if (sub.parent == menu.handle && sub.position == at) PrintItems(host, sub, depth + 1);
    }
    // Submenus that the library hung at no item of this menu.
    for (const HostMenu& sub : host.Menus()) {
        if (sub.parent != menu.handle) continue;
        if (sub.position >= 0 && static_cast<size_t>(sub.position) < menu.items.size()) continue;
        std::printf("%s%s (at position %d)\n", indent.c_str(), sub.name.c_str(), sub.position);
        if (depth < kMaxMenuDepth) PrintItems(host, sub, depth + 1);
    }
}

void PrintMenus(const StandInHost& host, const char* when) {
    std::printf("tvek-host: menus %s:\n", when);
    for (const HostMenu& menu : host.Menus()) {
        if (menu.parent && IsLiveMenu(host, menu.parent)) continue;
        std::printf("  %s\n", menu.name.c_str());
        PrintItems(host, menu, 1);
    }
}

// ---- Commands -------------------------------------------------------------------

// The command that the Commands example makes and handles.
constexpr char kExampleCommand[] = "tvek/examples/commands/greet";

// Runs a command as the simulator does when its key is pressed and let go:
// for the press and for the release, the command hook ahead of the
// simulator's own handling and, unless a handler stopped the command there,
// the simulator's handling and the hook after it.
void RunCommandOnce(StandInHost& host, const char* name) {
    void* command = host.Hooks().findCommand(name, nullptr, 0);
    for (const bool release : {false, true}) {
        const char* what = release ? "ends" : "begins";
        if (TVEKCommandHook(command, !release, release, 1) == 0) {
            std::printf("tvek-host: command %s %s: stopped by a plugin\n", name, what);
            continue;
        }
        std::printf("tvek-host: command %s %s\n", name, what);
        TVEKCommandHook(command, !release, release, 0);
    }
}

// ---- Maps -------------------------------------------------------------------------

// The part of the user interface map on screen, in map units, and how it is drawn.
float gMapBounds[4] = {-500.0f, -400.0f, 500.0f, 400.0f};
constexpr float kMapZoom = 1.0f;
constexpr float kMapUnitsPerUserInterfaceUnit = 1.0f;
constexpr int kMapStyle = 0;
// The map's projection, opaque to plugins; the stand-in's projection slots
// leave their outputs alone.
int gMapProjection;

bool IsLiveLayer(const StandInHost& host, void* layer) {
    for (const tvek_host::HostMapLayer& l : host.MapLayers())
        if (l.layer == layer) return true;
    return false;
}

// One redraw of the map: each layer's cache is prepared before its first
// draw. Callbacks may destroy layers, so each is looked up before each call.
void DrawMapLayers(const StandInHost& host, std::vector<void*>& prepared) {
    std::erase_if(prepared, [&host](void* layer) { return !IsLiveLayer(host, layer); });
    if (!TVEKNeedsMapLayerDrawingHooks()) return;
    std::vector<void*> layers;
    for (const tvek_host::HostMapLayer& l : host.MapLayers()) layers.push_back(l.layer);
    for (void* layer : layers) {
        if (IsLiveLayer(host, layer) &&
            std::find(prepared.begin(), prepared.end(), layer) == prepared.end()) {
            prepared.push_back(layer);
            TVEKDoMapLayerPrepareCacheHook(layer, gMapBounds, &gMapProjection);
        }
        if (IsLiveLayer(host, layer))
            TVEKDoMapLayerDrawingHook(layer, gMapBounds, kMapZoom, kMapUnitsPerUserInterfaceUnit,
                                      kMapStyle, &gMapProjection);
    }
}

// ---- Instances ------------------------------------------------------------------

// Where the plugins have put the instances that the host draws by itself.
void PrintInstances(const StandInHost& host) {
    if (host.Instances().empty()) return;
    std::printf("tvek-host: instances:\n");
    for (const tvek_host::HostInstance& instance : host.Instances()) {
        std::printf("  %p of object %p, %s", instance.handle, instance.object,
                    instance.shown ? "shown" : "hidden");
        const auto& p = instance.position;
        if (instance.placed)
            std::printf(", at x=%g y=%g z=%g heading=%g pitch=%g roll=%g",
                        static_cast<double>(p[0]), static_cast<double>(p[1]),
                        static_cast<double>(p[2]), static_cast<double>(p[3]),
                        static_cast<double>(p[4]), static_cast<double>(p[5]));
        for (size_t i = 0; i < instance.datarefs.size(); ++i) {
            std::printf("%s%s=", i ? ", " : "; ", instance.datarefs[i].c_str());
            if (i < instance.data.size())
                std::printf("%g", static_cast<double>(instance.data[i]));
            else
                std::printf("?");
        }
        std::printf("\n");
    }
}

// ---- Planes -----------------------------------------------------------------------

// What the last frame's plane questions answered.
struct PlaneAnswers {
    int handled = -1;
    std::vector<std::string> models = std::vector<std::string>(StandInHost::kPlaneCount);
};

void AskAboutPlanes(StandInHost& host, int frame, PlaneAnswers& last) {
    const int handled = host.AskAboutPlanes();
    if (handled != last.handled)
        std::printf("tvek-host: frame %d: handling %d of %d aircraft\n", frame, handled,
                    StandInHost::kPlaneCount);
    last.handled = handled;
    for (int plane = 1; plane < StandInHost::kPlaneCount; ++plane) {
        std::string model = host.PlaneModel(plane);
        if (model == last.models[plane]) continue;
        std::printf("tvek-host: frame %d: plane %d loads %s\n", frame, plane, model.c_str());
        last.models[plane] = std::move(model);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<int> picks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--pick") {
            if (++i == argc) return Usage();
            char* end = nullptr;
            const long id = std::strtol(argv[i], &end, 10);
            if (end == argv[i] || *end != '\0') return Usage();
            picks.push_back(static_cast<int>(id));
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty() || positional.size() > 2) return Usage();
    std::string folder = positional[0];
    int frames = positional.size() == 2 ? ParseFrames(positional[1].c_str()) : kDefaultFrames;
    if (frames < 0) return Usage();
    if (!std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "tvek-host: %s is not a folder\n", folder.c_str());
        return kExitBadUsage;
    }
    // The simulator hands over an absolute path ending with a separator.
    folder = std::filesystem::absolute(folder).lexically_normal().string();
    if (folder.back() != '/') folder += '/';

    tvek_host::StandInHost host;
    host.SetSystemPath(folder);
    host.EchoLogTo(stdout);
    // The library's consistency checks report through the assertion slot.
    int assertions = 0;
    host.OnCall([&assertions](const tvek_host::SlotCall& call) {
        if (call.slot != TVEK_STANDIN_SLOT(assertionHandler)) return;
        ++assertions;
        std::fprintf(stderr, "tvek-host: failed check: %s\n", call.args.c_str());
    });

    // The simulator publishes its own datarefs before it starts the library.
    host.PublishHostDataRefs();
    host.CompleteAsyncLoadsAfter(kAsyncLoadFrames);
    host.Initialize();
    std::printf("tvek-host: sim/version/tvek_build_string = \"%s\"\n",
                host.BuildString().c_str());
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);
    std::vector<void*> preparedLayers;
    PlaneAnswers planes;
    for (int frame = 1; frame <= frames; ++frame) {
        host.RunFrames(1, kFrameSeconds);
        ReportCamera(host, frame);
        AskAboutPlanes(host, frame, planes);
        DrawMapLayers(host, preparedLayers);
    }
    RunCommandOnce(host, kExampleCommand);
    PrintInstances(host);
    PrintMenus(host, "after start-up");
    if (!picks.empty()) {
        for (int id : picks) {
            // 0: the item was a plugin's, which took the pick.
            const bool taken = TVEKMenuHook(id) == 0;
            std::printf("tvek-host: pick #%d: %s\n", id,
                        taken ? "a plugin's item" : "not a plugin's item");
        }
        PrintMenus(host, "after the picks");
    }
    host.Shutdown();
    return assertions ? kExitAssertions : EXIT_SUCCESS;
}
