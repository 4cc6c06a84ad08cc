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
// Each frame it draws as a simulator does (every drawing-hook kind in its
// order, then each shown GUI-backed window) and prints the texts drawn when
// they change; --input replays mouse and key events at given frames.
#include "TVEKStandInHost.h"

#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKMap.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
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
    std::fprintf(stderr,
                 "usage: tvek-host <simulator folder> [frames] [--pick <item id>]... "
                 "[--input <script>]...\n"
                 "  script: events separated by ';', each <frame>:<event>, the event one of\n"
                 "    down X,Y  up X,Y  click X,Y  move X,Y  wheel X,Y,CLICKS\n"
                 "    key [ctrl+][shift+][alt+]C  (C a letter, digit or space)\n");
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

// ---- Input and drawing ------------------------------------------------------------

// One event of the --input script.
struct InputEvent {
    int frame;
    std::string text;  // as written, for the report
    std::string what;  // down, up, click, move, wheel or key
    int x = 0, y = 0, clicks = 0;
    char key = 0, virtualKey = 0;
    int flags = 0;
};

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// "[ctrl+][shift+][alt+]C": the character, its virtual key (the upper-case
// letter or the digit, as the key names have them) and the flags of a press.
bool ParseKey(const std::string& text, InputEvent& event) {
    std::string rest = text;
    event.flags = TVEK_KEY_DOWN_FLAG;
    const std::pair<const char*, int> modifiers[] = {{"ctrl+", TVEK_KEY_CONTROL_FLAG},
                                                     {"shift+", TVEK_KEY_SHIFT_FLAG},
                                                     {"alt+", TVEK_KEY_OPTION_FLAG}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [name, flag] : modifiers)
            if (rest.starts_with(name)) {
                event.flags |= flag;
                rest.erase(0, std::strlen(name));
                found = true;
            }
    }
    if (rest.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(rest[0]);
    if (!std::isalnum(c) && c != ' ') return false;
    const bool shift = event.flags & TVEK_KEY_SHIFT_FLAG;
    event.key = static_cast<char>(shift ? std::toupper(c) : c);
    event.virtualKey = static_cast<char>(std::toupper(c));
    return true;
}

bool ParseEvent(const std::string& item, InputEvent& event) {
    char what[16] = "";
    int used = 0;
    if (std::sscanf(item.c_str(), "%d:%15s %n", &event.frame, what, &used) != 2) return false;
    event.text = item.substr(item.find(':') + 1);
    event.what = what;
    const char* args = item.c_str() + used;
    if (event.what == "key") return ParseKey(Trimmed(args), event);
    if (event.what == "wheel")
        return std::sscanf(args, "%d,%d,%d", &event.x, &event.y, &event.clicks) == 3;
    for (const char* mouse : {"down", "up", "click", "move"})
        if (event.what == mouse) return std::sscanf(args, "%d,%d", &event.x, &event.y) == 2;
    return false;
}

bool ParseInput(const std::string& script, std::vector<InputEvent>& events) {
    size_t start = 0;
    while (start <= script.size()) {
        size_t end = script.find(';', start);
        if (end == std::string::npos) end = script.size();
        const std::string item = Trimmed(script.substr(start, end - start));
        if (!item.empty()) {
            InputEvent event{};
            if (!ParseEvent(item, event)) {
                std::fprintf(stderr, "tvek-host: cannot read the input event \"%s\"\n",
                             item.c_str());
                return false;
            }
            events.push_back(event);
        }
        start = end + 1;
    }
    return true;
}

const char* Taken(int hookResult) {
    return hookResult == 0 ? "taken by a plugin" : "left to the simulator";
}

// A key goes through the three stages until one takes it.
void PressKey(const InputEvent& e, int frame) {
    static const char* const kStages[] = {"before the windows", "by the focused window",
                                          "after the windows"};
    for (int stage = 0; stage < 3; ++stage)
        if (TVEKKeyPressHook(e.key, e.flags, e.virtualKey, stage, nullptr) == 0) {
            std::printf("tvek-host: frame %d: %s: taken by a plugin %s\n", frame, e.text.c_str(),
                        kStages[stage]);
            return;
        }
    std::printf("tvek-host: frame %d: %s: left to the simulator\n", frame, e.text.c_str());
}

void RunInput(StandInHost& host, int frame, const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        if (e.frame != frame) continue;
        // The mouse is where the event happens; the library polls it for drags.
        host.SetMouseLocation(e.x, e.y, e.x, e.y);
        if (e.what == "key") {
            PressKey(e, frame);
        } else if (e.what == "move") {
            std::printf("tvek-host: frame %d: %s\n", frame, e.text.c_str());
        } else if (e.what == "wheel") {
            std::printf("tvek-host: frame %d: %s: %s\n", frame, e.text.c_str(),
                        Taken(TVEKScrollWheelHook(e.x, e.y, 0, e.clicks, nullptr)));
        } else {
            int result = 1;
            if (e.what != "up") result = TVEKMouseClickHook(e.x, e.y, 1, 0, nullptr);
            if (e.what != "down") result &= TVEKMouseClickHook(e.x, e.y, 0, 0, nullptr);
            std::printf("tvek-host: frame %d: %s: %s\n", frame, e.text.c_str(), Taken(result));
        }
    }
}

// Draws a frame and prints the texts drawn, when they differ from the last frame's.
void DrawFrame(StandInHost& host, int frame, std::vector<std::string>& drawn,
               std::vector<std::string>& lastDrawn) {
    drawn.clear();
    for (int kind : host.DrawFrame())
        std::printf("tvek-host: frame %d: drawing point %d skipped at a plugin's request\n", frame,
                    kind);
    if (drawn == lastDrawn) return;
    for (const std::string& text : drawn)
        std::printf("tvek-host: frame %d: drawn: %s\n", frame, text.c_str());
    lastDrawn = drawn;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> positional;
    std::vector<int> picks;
    std::vector<InputEvent> input;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--input") {
            if (++i == argc || !ParseInput(argv[i], input)) return Usage();
        } else if (arg == "--pick") {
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
    // And what the plugins draw, frame by frame (slot 15).
    std::vector<std::string> drawn, lastDrawn;
    host.OnCall([&assertions, &drawn](const tvek_host::SlotCall& call) {
        if (call.slot == TVEK_STANDIN_SLOT(drawString)) drawn.push_back(call.args);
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
        RunInput(host, frame, input);
        DrawFrame(host, frame, drawn, lastDrawn);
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
