// tvek-host: runs plugins in the stand-in host, without the simulator, and
// tells their author what they did. It loads and enables the plugins of
// <folder>/Resources/plugins, runs frames as a simulator does (events,
// camera, the other aircraft, the map, drawing), carries out a script of
// input, commands, menu picks, dataref checks, aircraft and scenery loads
// and plugin switches at given frames, shuts down, and ends with a summary
// and an exit status: 0 all went well, 1 a plugin failed, refused, was
// refused, reached the assertion handler or an expectation failed, 2 a bad
// command line or script, 3 a plugin crashed. The library's log lines are
// printed as they come; the host's own lines begin with "tvek-host:".
#include "TVEKStandInHost.h"
#include "TvekHostCrash.h"
#include "TvekHostLedger.h"
#include "TvekHostReport.h"
#include "TvekHostScript.h"
#include "TvekHostWindows.h"

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvek_host::CallKind;
using tvek_host::CallScope;
using tvek_tool::Step;

constexpr int kDefaultFrames = 3;
constexpr float kFrameSeconds = 0.05f;
constexpr int kExitFailed = 1;
constexpr int kExitBadUsage = 2;
constexpr int kMaxFrames = 1000000;
// Background object loads finish this many frames after they were asked for.
constexpr int kAsyncLoadFrames = 2;
// Events of the host that load and unload plugins (see TVEKHost.h).
constexpr int kEventAircraftLoaded = 3;
constexpr int kEventAircraftUnloaded = 8;
constexpr int kEventSceneryLoaded = 12;

// The frame being run, for the crash line: 0 during start-up.
volatile int gFrame = 0;

const char kUsage[] =
    "usage: tvek-host <simulator folder> [frames] [--script FILE] [--input EVENTS]...\n"
    "                 [--pick ITEM]... [--report FILE.json] [--snapshot FRAME:FILE.svg]...\n"
    "  <simulator folder>  holds Resources/plugins (and Aircraft/, Custom Scenery/...)\n"
    "  frames      how many frames to run, 0.05 s each; default 3, or the script's last\n"
    "  --script    steps to carry out (below)\n"
    "  --input     older form: FRAME:STEP;... with X,Y coordinates\n"
    "  --pick      picks a menu item by its host item id after the frames\n"
    "  --report    writes what each plugin did as JSON\n"
    "  --snapshot  writes what a frame drew as SVG\n"
    "exit status: 0 all went well; 1 a plugin failed to load, refused to start or to\n"
    "enable, was refused as a duplicate, reached the assertion handler, or a step or\n"
    "expectation failed; 2 a bad command line or script; 3 a plugin crashed\n";

void PrintUsage(FILE* out) { std::fprintf(out, "%s%s", kUsage, tvek_tool::kScriptHelp); }

int BadUsage(const std::string& what) {
    std::fprintf(stderr, "tvek-host: %s\n", what.c_str());
    PrintUsage(stderr);
    return kExitBadUsage;
}

int BadScript(const tvek_tool::ScriptError& error) {
    std::fprintf(stderr, "tvek-host: %s: expected %s\n", error.where.c_str(),
                 error.expected.c_str());
    return kExitBadUsage;
}

std::optional<int> ReadNumber(const std::string& text, int low, int high) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < low || value > high) return std::nullopt;
    return static_cast<int>(value);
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
    tvek_host::CallScope scope(tvek_host::CallKind::kMapLayer);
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

// ---- The run ------------------------------------------------------------------------

struct Options {
    std::string folder;
    int frames = -1;  // -1: not given
    std::vector<Step> steps;
    std::vector<int> picks;
    std::string report;
    std::map<int, std::string> snapshots;  // frame: file
};

class Run {
public:
    Run(tvek_host::StandInHost& host, const Options& options)
        : host_(host), options_(options) {}

    int Go();

private:
    using StepResult = std::optional<std::string>;  // a failure, or nothing
    StepResult RunStep(const Step& step, int frame);
    StepResult Mouse(const Step& step);
    StepResult Key(const Step& step);
    StepResult Command(const Step& step);
    StepResult Menu(const Step& step);
    StepResult SetDataRef(const Step& step);
    StepResult ExpectDataRef(const Step& step);
    StepResult Aircraft(const Step& step);
    StepResult Scenery(const Step& step);
    StepResult Switch(const Step& step);
    void Say(int frame, const Step& step, const std::string& what);
    std::string InFolder(const std::string& path) const;
    int FindPlugin(const std::string& text) const;
    void DrawFrame(int frame);
    void Summary(int status, int framesRun);
    int Status() const;

    tvek_host::StandInHost& host_;
    const Options& options_;
    tvek_tool::Ledger ledger_;
    tvek_tool::RunFacts facts_;
    int stepFailures_ = 0;
    bool quit_ = false;
    std::vector<std::string> lastDrawn_;
};

void Run::Say(int frame, const Step& step, const std::string& what) {
    std::printf("tvek-host: frame %d: %s%s%s\n", frame, step.text.c_str(), what.empty() ? "" : ": ",
                what.c_str());
}

std::string Run::InFolder(const std::string& path) const {
    return path.starts_with("/") ? path : options_.folder + path;
}

// By signature, then by name, then by file (whole path or its end).
int Run::FindPlugin(const std::string& text) const {
    if (const int id = TVEKFindPluginBySignature(text.c_str()); id > 0) return id;
    for (int index = 0; index < TVEKCountPlugins(); ++index) {
        const int id = TVEKGetNthPlugin(index);
        char name[256] = {}, path[256] = {}, signature[256] = {}, description[256] = {};
        TVEKGetPluginInfo(id, name, path, signature, description);
        const std::string file = path;
        if (id > 0 && (text == name || file == text || file.ends_with("/" + text))) return id;
    }
    return -1;
}

const char* Taken(int hookResult) {
    return hookResult == 0 ? "taken by a plugin" : "left to the simulator";
}

Run::StepResult Run::Mouse(const Step& step) {
    std::string what;
    if (step.verb == "move") {
        const int cursor = host_.MouseCursor(step.x, step.y);
        what = cursor ? "cursor " + std::to_string(cursor) + " from a plugin" : "";
    } else if (step.verb == "drag") {
        // The library asks where the mouse is when it draws the windows.
        host_.SetMouseLocation(step.x, step.y, step.x, step.y);
    } else if (step.verb == "wheel") {
        what = Taken(host_.MouseWheel(step.x, step.y, step.clicks));
    } else {
        int result = 1;
        if (step.verb != "up") result = host_.MouseButton(step.x, step.y, true, step.button);
        if (step.verb != "down") result &= host_.MouseButton(step.x, step.y, false, step.button);
        what = Taken(result);
    }
    Say(gFrame, step, what);
    return std::nullopt;
}

Run::StepResult Run::Key(const Step& step) {
    static const char* const kStages[] = {"before the windows", "by the focused window",
                                          "after the windows"};
    const int stage = host_.KeyPress(step.key, step.flags, step.virtualKey);
    Say(gFrame, step,
        stage < 0 ? "left to the simulator" : std::string("taken by a plugin ") + kStages[stage]);
    return std::nullopt;
}

Run::StepResult Run::Command(const Step& step) {
    const tvek_host::HostCommand* command = host_.CommandNamed(step.words[0]);
    if (!command) return "no command " + step.words[0];
    void* handle = command->handle;
    if (step.words[1] != "end") host_.PressCommand(handle);
    if (step.words[1] != "begin") host_.ReleaseCommand(handle);
    return std::nullopt;
}

// By item texts from a top menu: "Plugins/Menus/Say hello".
Run::StepResult Run::Menu(const Step& step) {
    std::vector<std::string> names;
    std::istringstream parts(step.rest);
    for (std::string part; std::getline(parts, part, '/');) names.push_back(part);
    const tvek_host::HostMenu* menu = nullptr;
    for (const tvek_host::HostMenu& m : host_.Menus())
        if (!m.parent && m.name == names[0]) menu = &m;
    if (!menu) return "no menu " + names[0];
    for (size_t depth = 1; depth < names.size(); ++depth) {
        const auto& items = menu->items;
        const auto item = std::find_if(items.begin(), items.end(),
                                       [&](const auto& i) { return i.name == names[depth]; });
        if (item == items.end()) return "no item " + names[depth] + " in " + menu->name;
        const int position = static_cast<int>(item - items.begin());
        if (depth + 1 < names.size()) {
            const tvek_host::HostMenu* sub = nullptr;
            for (const tvek_host::HostMenu& m : host_.Menus())
                if (m.parent == menu->handle && m.position == position) sub = &m;
            if (!sub) return names[depth] + " has no menu";
            menu = sub;
            continue;
        }
        if (!TVEKMenuItemEnabled(menu->handle, position)) return names[depth] + " is disabled";
        if (void* command = item->command) {
            host_.PressCommand(command);
            host_.ReleaseCommand(command);
            Say(gFrame, step, "ran its command");
            return std::nullopt;
        }
        CallScope scope(CallKind::kMenu);
        Say(gFrame, step, TVEKMenuHook(item->id) == 0 ? "a plugin's item" : "not a plugin's item");
        return std::nullopt;
    }
    return step.rest + " is a menu, not an item";
}

// DATAREF or DATAREF[index].
struct DataRefName {
    TVEKDataRef ref = nullptr;
    int index = -1;
};

std::optional<DataRefName> FindDataRef(const std::string& text) {
    DataRefName found;
    std::string name = text;
    if (name.ends_with("]") && name.find('[') != std::string::npos) {
        const size_t open = name.rfind('[');
        // A dataref may have brackets in its own name.
        found.ref = TVEKFindDataRef(name.c_str());
        if (found.ref) return found;
        const auto index = ReadNumber(name.substr(open + 1, name.size() - open - 2), 0, 1 << 20);
        if (!index) return std::nullopt;
        found.index = *index;
        name.erase(open);
    }
    found.ref = TVEKFindDataRef(name.c_str());
    if (!found.ref) return std::nullopt;
    return found;
}

// A dataref's value as text, or as a number; bytes read as text up to a NUL.
struct Value {
    bool isText = false;
    double number = 0.0;
    std::string text;
    std::string Show() const {
        if (isText) return "\"" + text + "\"";
        char out[64];
        std::snprintf(out, sizeof out, "%.9g", number);
        return out;
    }
};

std::optional<Value> Read(const DataRefName& d) {
    CallScope scope(CallKind::kDataAccessor);
    const int types = TVEKGetDataRefTypes(d.ref);
    Value value;
    if (d.index >= 0) {
        if (types & TVEK_TYPE_FLOAT_ARRAY) {
            float v = 0;
            if (TVEKGetDatavf(d.ref, &v, d.index, 1) != 1) return std::nullopt;
            value.number = v;
        } else if (types & TVEK_TYPE_INT_ARRAY) {
            int v = 0;
            if (TVEKGetDatavi(d.ref, &v, d.index, 1) != 1) return std::nullopt;
            value.number = v;
        } else {
            return std::nullopt;
        }
    } else if (types & TVEK_TYPE_INT) {
        value.number = TVEKGetDatai(d.ref);
    } else if (types & TVEK_TYPE_DOUBLE) {
        value.number = TVEKGetDatad(d.ref);
    } else if (types & TVEK_TYPE_FLOAT) {
        value.number = TVEKGetDataf(d.ref);
    } else if (types & TVEK_TYPE_DATA) {
        std::vector<char> bytes(static_cast<size_t>(std::max(0, TVEKGetDatab(d.ref, nullptr, 0, 0))) + 1);
        TVEKGetDatab(d.ref, bytes.data(), 0, static_cast<int>(bytes.size()) - 1);
        value.isText = true;
        value.text = bytes.data();
    } else {
        return std::nullopt;
    }
    return value;
}

Run::StepResult Run::SetDataRef(const Step& step) {
    const auto d = FindDataRef(step.words[0]);
    if (!d) return "no dataref " + step.words[0];
    if (!TVEKCanWriteDataRef(d->ref)) return step.words[0] + " is not writable";
    const std::string& text = step.words[1];
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    const bool numeric = !text.empty() && *end == '\0';
    const int types = TVEKGetDataRefTypes(d->ref);
    CallScope scope(CallKind::kDataAccessor);
    if (d->index >= 0 && numeric && (types & TVEK_TYPE_FLOAT_ARRAY)) {
        float v = static_cast<float>(number);
        TVEKSetDatavf(d->ref, &v, d->index, 1);
    } else if (d->index >= 0 && numeric && (types & TVEK_TYPE_INT_ARRAY)) {
        int v = static_cast<int>(number);
        TVEKSetDatavi(d->ref, &v, d->index, 1);
    } else if (d->index >= 0) {
        return "cannot set " + step.words[0] + " to " + text;
    } else if (numeric && (types & TVEK_TYPE_INT)) {
        TVEKSetDatai(d->ref, static_cast<int>(number));
    } else if (numeric && (types & TVEK_TYPE_DOUBLE)) {
        TVEKSetDatad(d->ref, number);
    } else if (numeric && (types & TVEK_TYPE_FLOAT)) {
        TVEKSetDataf(d->ref, static_cast<float>(number));
    } else if (types & TVEK_TYPE_DATA) {
        std::string bytes = text;
        TVEKSetDatab(d->ref, bytes.data(), 0, static_cast<int>(bytes.size()) + 1);
    } else {
        return "cannot set " + step.words[0] + " to " + text;
    }
    Say(gFrame, step, "");
    return std::nullopt;
}

Run::StepResult Run::ExpectDataRef(const Step& step) {
    const auto d = FindDataRef(step.words[0]);
    if (!d) return "no dataref " + step.words[0];
    const auto actual = Read(*d);
    if (!actual) return "cannot read " + step.words[0];
    const std::string& op = step.words[1];
    const std::string& wanted = step.words[2];
    int order = 0;  // actual against wanted: -1, 0, 1
    if (actual->isText) {
        order = actual->text.compare(wanted);
    } else {
        char* end = nullptr;
        const double number = std::strtod(wanted.c_str(), &end);
        if (wanted.empty() || *end != '\0') return step.words[0] + " is a number, not " + wanted;
        // Floats carry about seven digits: equal when that close.
        const double slack = 1e-6 * std::max({1.0, std::fabs(number), std::fabs(actual->number)});
        order = std::fabs(actual->number - number) <= slack ? 0 : actual->number < number ? -1 : 1;
    }
    const bool passed = op == "==" ? order == 0 : op == "!=" ? order != 0 : op == "<" ? order < 0
                        : op == "<=" ? order <= 0 : op == ">" ? order > 0 : order >= 0;
    facts_.expectations.push_back({step.where, step.text, passed, actual->Show()});
    if (!passed) return "expected " + step.words[0] + " " + op + " " + wanted + ", is " + actual->Show();
    Say(gFrame, step, "passed");
    return std::nullopt;
}

Run::StepResult Run::Aircraft(const Step& step) {
    CallScope scope(CallKind::kEntryPoint);
    if (step.words[0] == "unload") {
        TVEKEventHook(kEventAircraftUnloaded, 0, host_.ElapsedTime());
        host_.SetUserAircraft("", "");
        Say(gFrame, step, "");
        return std::nullopt;
    }
    const std::string path = InFolder(step.words[1]);
    if (!std::filesystem::is_regular_file(path)) return "no aircraft file " + path;
    host_.SetUserAircraft(path, std::filesystem::path(path).filename().string());
    TVEKEventHook(kEventAircraftLoaded, 0, host_.ElapsedTime());
    Say(gFrame, step, "");
    return std::nullopt;
}

Run::StepResult Run::Scenery(const Step& step) {
    std::string path = InFolder(step.words[1]);
    if (!std::filesystem::is_directory(path)) return "no scenery package " + path;
    if (!path.ends_with("/")) path += '/';
    CallScope scope(CallKind::kEntryPoint);
    TVEKEventHook(kEventSceneryLoaded, reinterpret_cast<intptr_t>(path.c_str()), host_.ElapsedTime());
    Say(gFrame, step, "");
    return std::nullopt;
}

Run::StepResult Run::Switch(const Step& step) {
    const int id = step.rest.empty() ? 0 : FindPlugin(step.rest);
    if (id < 0) return "no plugin " + step.rest;
    CallScope scope(CallKind::kEntryPoint);
    if (step.verb == "disable") TVEKDisablePlugin(id);
    if (step.verb == "enable" && !TVEKEnablePlugin(id)) return step.rest + " did not enable";
    if (step.verb == "reload") {
        // The library reloads every plugin, after the next frame's flight loops.
        TVEKReloadPlugins();
        Say(gFrame, step, "every plugin reloads after the next flight loops");
    } else {
        Say(gFrame, step, "");
    }
    return std::nullopt;
}

Run::StepResult Run::RunStep(const Step& step, int frame) {
    using Runner = StepResult (Run::*)(const Step&);
    static const std::pair<const char*, Runner> kRunners[] = {
        {"click", &Run::Mouse},     {"down", &Run::Mouse},          {"up", &Run::Mouse},
        {"move", &Run::Mouse},      {"drag", &Run::Mouse},          {"wheel", &Run::Mouse},
        {"key", &Run::Key},         {"command", &Run::Command},     {"menu", &Run::Menu},
        {"set", &Run::SetDataRef},  {"expect", &Run::ExpectDataRef}, {"aircraft", &Run::Aircraft},
        {"scenery", &Run::Scenery}, {"disable", &Run::Switch},      {"enable", &Run::Switch},
        {"reload", &Run::Switch},
    };
    if (step.verb == "quit") {
        quit_ = true;
        Say(frame, step, "");
        return std::nullopt;
    }
    for (const auto& [verb, runner] : kRunners)
        if (step.verb == verb) return (this->*runner)(step);
    return "cannot run " + step.verb;
}

// Draws a frame and prints the texts drawn, when they differ from the last frame's.
void Run::DrawFrame(int frame) {
    for (int kind : host_.DrawFrame())
        std::printf("tvek-host: frame %d: drawing point %d skipped at a plugin's request\n", frame,
                    kind);
    std::vector<std::string> drawn;
    for (const tvek_host::DrawnItem& item : host_.Drawn())
        if (item.kind == tvek_host::DrawnItem::kString)
            drawn.push_back(tvek_host::FormatArg(item.x) + ", " + tvek_host::FormatArg(item.y) +
                            ", " + tvek_host::FormatArg(item.text.c_str()) + ", " +
                            tvek_host::FormatArg(item.font));
    if (drawn == lastDrawn_) return;
    for (const std::string& text : drawn)
        std::printf("tvek-host: frame %d: drawn: %s\n", frame, text.c_str());
    lastDrawn_ = std::move(drawn);
}

int Run::Status() const {
    if (ledger_.AnyFailure() || facts_.failedChecks || stepFailures_) return kExitFailed;
    return EXIT_SUCCESS;
}

void Run::Summary(int status, int framesRun) {
    int loaded = 0, refused = 0, failed = 0, enabled = 0;
    std::printf("tvek-host: summary: %d frames run\n", framesRun);
    for (const tvek_tool::PluginEntry& p : ledger_.Plugins()) {
        static const char* const kStatus[] = {"loaded", "refused", "failed"};
        loaded += p.status == tvek_tool::PluginEntry::kLoaded;
        refused += p.status == tvek_tool::PluginEntry::kRefused;
        failed += p.status == tvek_tool::PluginEntry::kFailed;
        enabled += p.enabledAtEnd;
        std::string who = p.name.empty() ? p.path : p.name + " (" + p.signature + ") " + p.path;
        std::printf("tvek-host:   %s: %s%s%s%s\n", kStatus[p.status], who.c_str(),
                    p.reason.empty() ? "" : ": ", p.reason.c_str(),
                    p.status != tvek_tool::PluginEntry::kLoaded ? ""
                    : p.enabledAtEnd                            ? ", enabled at the end"
                                                                : ", disabled at the end");
    }
    int expectFailures = 0;
    for (const tvek_tool::Expectation& e : facts_.expectations) expectFailures += !e.passed;
    std::printf("tvek-host: %d loaded (%d enabled at the end), %d refused, %d failed; "
                "%d failed checks, %d failed steps\n",
                loaded, enabled, refused, failed, facts_.failedChecks, stepFailures_);
    std::printf("tvek-host: exit status %d\n", status);
}

int Run::Go() {
    host_.SetSystemPath(options_.folder);
    host_.EchoLogTo(stdout);
    host_.OnCall([this](const tvek_host::SlotCall& call) {
        if (call.slot == TVEK_STANDIN_SLOT(debugString) && call.args.size() >= 2)
            ledger_.LogText(call.args.substr(1, call.args.size() - 2).c_str());
        ledger_.SlotCalled(call);
        // The library's consistency checks report through the assertion slot.
        if (call.slot != TVEK_STANDIN_SLOT(assertionHandler)) return;
        ++facts_.failedChecks;
        std::printf("tvek-host: failed check: %s\n", call.args.c_str());
    });
    host_.OnCommand([](const tvek_host::HostCommand& command, int phase, bool ran) {
        static const char* const kPhases[] = {"begins", "continues", "ends"};
        if (phase == 1) return;  // every frame: too many lines
        std::printf("tvek-host: frame %d: command %s %s%s\n", gFrame, command.name.c_str(),
                    kPhases[phase], ran ? "" : ": stopped by a plugin");
    });

    // The simulator publishes its own datarefs before it starts the library.
    host_.BehaveAsSimulator();
    host_.PublishHostDataRefs();
    host_.PublishSimulatorDataRefs();
    host_.CompleteAsyncLoadsAfter(kAsyncLoadFrames);
    host_.Initialize();
    std::printf("tvek-host: sim/version/tvek_build_string = \"%s\"\n",
                host_.BuildString().c_str());
    ledger_.CheckEnabled();
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);

    int frames = options_.frames >= 0 ? options_.frames : kDefaultFrames;
    if (options_.frames < 0)
        for (const Step& step : options_.steps) frames = std::max(frames, step.frame);
    std::vector<void*> preparedLayers;
    PlaneAnswers planes;
    int framesRun = 0;
    for (int frame = 1; frame <= frames && !quit_ && !host_.QuitRequested(); ++frame) {
        gFrame = frame;
        host_.RunFrames(1, kFrameSeconds);
        ReportCamera(host_, frame);
        AskAboutPlanes(host_, frame, planes);
        DrawMapLayers(host_, preparedLayers);
        for (const Step& step : options_.steps) {
            if (step.frame != frame) continue;
            if (auto failure = RunStep(step, frame)) {
                ++stepFailures_;
                std::printf("tvek-host: %s: %s: failed: %s\n", step.where.c_str(), step.text.c_str(),
                            failure->c_str());
            }
            ledger_.CheckEnabled();
        }
        DrawFrame(frame);
        if (auto snapshot = options_.snapshots.find(frame); snapshot != options_.snapshots.end())
            if (!tvek_tool::WriteSnapshot(snapshot->second, frame, host_, tvek_tool::LiveWindows()))
                std::printf("tvek-host: cannot write %s\n", snapshot->second.c_str());
        ledger_.CheckEnabled();
        framesRun = frame;
    }
    gFrame = framesRun + 1;
    PrintInstances(host_);
    PrintMenus(host_, "at the end");
    if (!options_.picks.empty()) {
        for (int id : options_.picks) {
            CallScope scope(CallKind::kMenu);
            // 0: the item was a plugin's, which took the pick.
            const bool taken = TVEKMenuHook(id) == 0;
            std::printf("tvek-host: pick #%d: %s\n", id,
                        taken ? "a plugin's item" : "not a plugin's item");
        }
        PrintMenus(host_, "after the picks");
    }
    ledger_.NoteEnabledAtEnd();
    facts_.frames = framesRun;
    const std::vector<tvek_tool::WatchedWindow> windows = tvek_tool::LiveWindows();
    const std::vector<tvek_host::HostMenu> menus = host_.Menus();
    host_.Shutdown();
    const int status = Status();
    facts_.status = status;
    if (!options_.report.empty() &&
        !tvek_tool::WriteReport(options_.report, ledger_, menus, windows, facts_))
        std::printf("tvek-host: cannot write %s\n", options_.report.c_str());
    Summary(status, framesRun);
    return status;
}

// Each problem is said before the usage.
int ReadOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            PrintUsage(stdout);
            return EXIT_SUCCESS;
        } else if (arg == "--script") {
            const auto file = value();
            if (!file) return BadUsage("--script needs a file");
            std::ifstream in(*file);
            if (!in) return BadUsage("cannot read the script " + *file);
            std::stringstream text;
            text << in.rdbuf();
            if (auto error = tvek_tool::ReadScript(text.str(), *file, options.steps))
                return BadScript(*error);
        } else if (arg == "--input") {
            const auto text = value();
            if (!text) return BadUsage("--input needs events");
            if (auto error = tvek_tool::ReadInputOption(*text, "--input " + *text, options.steps))
                return BadScript(*error);
        } else if (arg == "--pick") {
            const auto text = value();
            const auto id = text ? ReadNumber(*text, 0, 1 << 30) : std::nullopt;
            if (!id) return BadUsage("--pick needs a menu item id");
            options.picks.push_back(*id);
        } else if (arg == "--report") {
            const auto file = value();
            if (!file) return BadUsage("--report needs a file");
            options.report = *file;
        } else if (arg == "--snapshot") {
            const auto text = value();
            const size_t colon = text ? text->find(':') : std::string::npos;
            const auto frame = colon == std::string::npos
                                   ? std::nullopt
                                   : ReadNumber(text->substr(0, colon), 1, kMaxFrames);
            if (!frame || colon + 1 == text->size())
                return BadUsage("--snapshot needs FRAME:FILE.svg, a frame of 1 or more");
            options.snapshots[*frame] = text->substr(colon + 1);
        } else if (arg.starts_with("--")) {
            return BadUsage("no option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) return BadUsage("no simulator folder given");
    if (positional.size() > 2) return BadUsage("too many arguments: " + positional[2]);
    if (positional.size() == 2) {
        const auto frames = ReadNumber(positional[1], 0, kMaxFrames);
        if (!frames) return BadUsage("frames must be a number from 0 to 1000000, not " + positional[1]);
        options.frames = *frames;
    }
    if (!std::filesystem::is_directory(positional[0]))
        return BadUsage(positional[0] + " is not a folder");
    // The simulator hands over an absolute path ending with a separator.
    options.folder = std::filesystem::absolute(positional[0]).lexically_normal().string();
    if (options.folder.back() != '/') options.folder += '/';
    const int last = options.frames;
    for (const Step& step : options.steps)
        if (last >= 0 && step.frame > last)
            return BadScript({step.where, "a frame up to the last one (" + std::to_string(last) +
                                              "), not " + std::to_string(step.frame)});
    for (const auto& [frame, file] : options.snapshots)
        if (last >= 0 && frame > last)
            return BadUsage("--snapshot " + std::to_string(frame) + " is after the last frame");
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines in order with the crash line, which is written straight to the file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (const int done = ReadOptions(argc, argv, options); done >= 0) return done;
    tvek_tool::InstallCrashReport(&gFrame);
    tvek_host::StandInHost host;
    return Run(host, options).Go();
}
