#include "TvekHostSession.h"

#include "TvekHostCrash.h"

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKMap.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tvek_tool {

namespace {

// 0 during Start, the frame's number during Frame and one more than the last during Stop. There is
// one for the process, so two sessions would share it.
volatile int gFrame = 0;

using tvek_host::StandInHost;

// Background object loads finish this many frames after they were asked for.
constexpr int kAsyncLoadFrames = 2;
// Events of the host that load and unload plugins (see TVEKHost.h).
constexpr int kEventAircraftLoaded = 3;
constexpr int kEventAircraftUnloaded = 8;
constexpr int kEventSceneryLoaded = 12;

// The part of the user interface map on screen, in map units, and how it is drawn.
float gMapBounds[4] = {-500.0f, -400.0f, 500.0f, 400.0f};
constexpr float kMapZoom = 1.0f;
constexpr float kMapUnitsPerUserInterfaceUnit = 1.0f;
constexpr int kMapStyle = 0;
// The map's projection, opaque to plugins; the stand-in's projection slots
// leave their outputs alone.
int gMapProjection;

// Compares addresses and never follows layer, so a pointer to a destroyed layer may be passed.
bool IsLiveLayer(const StandInHost& host, void* layer) {
    for (const tvek_host::HostMapLayer& l : host.MapLayers())
        if (l.layer == layer) return true;
    return false;
}

// One redraw of the map: each layer's cache is prepared before its first
// draw. Callbacks may destroy layers, so each is looked up before each call.
void DrawMapLayers(const StandInHost& host, std::vector<void*>& prepared) {
    // Destroyed layers are forgotten first: a new layer may get an old one's address and must then
    // be prepared itself. This is done even on redraws that return just below.
    std::erase_if(prepared, [&host](void* layer) { return !IsLiveLayer(host, layer); });
    if (!TVEKNeedsMapLayerDrawingHooks()) return;
    // The handles are copied before any callback runs, since a callback may change the host's list
    // during the walk. A layer added by one is drawn from the next redraw on.
    std::vector<void*> layers;
    for (const tvek_host::HostMapLayer& l : host.MapLayers()) layers.push_back(l.layer);
    for (void* layer : layers) {
        if (IsLiveLayer(host, layer) &&
            std::find(prepared.begin(), prepared.end(), layer) == prepared.end()) {
            // Marked before the hook, so a layer is prepared once, however many redraws follow.
            prepared.push_back(layer);
            TVEKDoMapLayerPrepareCacheHook(layer, gMapBounds, &gMapProjection);
        }
        if (IsLiveLayer(host, layer))
            TVEKDoMapLayerDrawingHook(layer, gMapBounds, kMapZoom, kMapUnitsPerUserInterfaceUnit,
                                      kMapStyle, &gMapProjection);
    }
}

const char* Taken(int hookResult) {
    return hookResult == 0 ? "taken by a plugin" : "left to the simulator";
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
        // For "arr[12]" open is 3 and the size 7, so two characters from position 4 are read: 12.
        // An empty, negative or non-numeric index, or one above 1048576, makes the whole name
        // unknown.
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
        // Nine significant digits are enough to tell any two floats apart.
        std::snprintf(out, sizeof out, "%.9g", number);
        return out;
    }
};

std::optional<Value> Read(const DataRefName& d) {
    // types is a set of bits, so the order of the tests decides which type is read: int, then
    // double, float and bytes. SetDataRef tests numbers in the same order, so a number is written
    // and read back as the same type.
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
        // The first call only asks for the size. The buffer is zeroed and one byte longer than the
        // data, so the text ends in a NUL even when the bytes hold none: 40 bytes get a buffer of
        // 41.
        std::vector<char> bytes(static_cast<size_t>(std::max(0, TVEKGetDatab(d.ref, nullptr, 0, 0))) + 1);
        TVEKGetDatab(d.ref, bytes.data(), 0, static_cast<int>(bytes.size()) - 1);
        value.isText = true;
        value.text = bytes.data();
    } else {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// The pointer stays valid for the whole program and follows the frame as it changes.
const volatile int* CurrentFrame() { return &gFrame; }

Session::Session(tvek_host::StandInHost& host, SessionOptions options)
    : host_(host), options_(std::move(options)), ledger_(&gFrame),
      planeModels_(StandInHost::kPlaneCount) {}

Session::~Session() {
    // Shutdown runs while the callbacks are still set, so its calls are recorded too. Afterwards
    // they must go: the OnCall one holds this, and the host was passed in and may outlive the
    // session.
    if (running_) Stop();
    host_.OnCall(nullptr);
    host_.OnCommand(nullptr);
}

void Session::Start() {
    gFrame = 0;
    running_ = true;
    host_.SetSystemPath(options_.folder);
    host_.EchoLogTo(stdout);
    // Set before Initialize, so that the calls made during start-up are recorded, under frame 0.
    host_.OnCall([this](const tvek_host::SlotCall& call) {
        // One character is cut from each end of the argument text; the size test keeps the length
        // from wrapping below zero.
        if (call.slot == TVEK_STANDIN_SLOT(debugString) && call.args.size() >= 2)
            ledger_.LogText(call.args.substr(1, call.args.size() - 2).c_str());
        ledger_.SlotCalled(call);
        // The library's consistency checks report through the assertion slot.
        if (call.slot != TVEK_STANDIN_SLOT(assertionHandler)) return;
        TVEKPluginID plugin = 0;
        // Asked here, while the call that failed the check is still in progress; later it could
        // not be told which plugin and call it was.
        const int kind = TVEKDiagnosticsCurrentCall(&plugin);
        facts_.failedCheckList.push_back({call.args, plugin, kind, gFrame});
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
    Noted();
    TVEKMapCreated(TVEK_MAP_USER_INTERFACE);
}

// steps may cover all frames; those marked with this frame run, in their order in the list. The
// failures hold pointers into steps, so the caller must keep that vector unchanged while using
// them.
std::vector<Session::StepFailure> Session::Frame(int frame, const std::vector<Step>& steps) {
    std::vector<StepFailure> failures;
    gFrame = frame;
    host_.RunFrames(1, kFrameSeconds);
    if (host_.LastCameraHookResult() == 0) {
        const auto& c = host_.Camera();
        std::printf("tvek-host: frame %d: camera set by a plugin: x=%g y=%g z=%g pitch=%g "
                    "heading=%g roll=%g zoom=%g\n",
                    frame, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }
    AskAboutPlanes(frame);
    DrawMapLayers();
    for (const Step& step : steps) {
        if (step.frame != frame) continue;
        // A failed step does not end the frame: the steps after it still run. The same holds after
        // quit, which only sets a flag.
        if (auto failure = RunStep(step)) {
            std::printf("tvek-host: %s: %s: failed: %s\n", step.where.c_str(), step.text.c_str(),
                        failure->c_str());
            failures.push_back({&step, std::move(*failure)});
        }
        // A step may switch plugins on or off, so the ledger is brought up to date before the next
        // one.
        Noted();
    }
    // Drawing comes after the steps, so that their effects can show in this frame, and before the
    // snapshot, which reads what was drawn.
    DrawFrame(frame);
    if (auto snapshot = options_.snapshots.find(frame); snapshot != options_.snapshots.end())
        if (!WriteSnapshot(snapshot->second, frame, host_, LiveWindows()))
            std::printf("tvek-host: cannot write %s\n", snapshot->second.c_str());
    Noted();
    return failures;
}

void Session::Stop() {
    running_ = false;
    // What happens during the shutdown gets a frame number of its own: after frame 10 it is noted
    // under 11. C++20 deprecates ++ on a volatile object.
    gFrame = gFrame + 1;
    // The plugins' state, the windows and the menus must be taken before Shutdown; the report is
    // made from these copies.
    ledger_.NoteEnabledAtEnd();
    windows_ = LiveWindows();
    menus_ = host_.Menus();
    host_.Shutdown();
    Noted();
}

// What the last frame's plane questions answered, when it changed.
void Session::AskAboutPlanes(int frame) {
    const int handled = host_.AskAboutPlanes();
    if (handled != planesHandled_)
        std::printf("tvek-host: frame %d: handling %d of %d aircraft\n", frame, handled,
                    StandInHost::kPlaneCount);
    planesHandled_ = handled;
    // Starts at 1, so entry 0 of planeModels_ is not used.
    for (int plane = 1; plane < StandInHost::kPlaneCount; ++plane) {
        std::string model = host_.PlaneModel(plane);
        if (model == planeModels_[plane]) continue;
        std::printf("tvek-host: frame %d: plane %d loads %s\n", frame, plane, model.c_str());
        planeModels_[plane] = std::move(model);
    }
}

void Session::Noted() {
    ledger_.CheckEnabled();
    RememberPlugins();
}

// The member hides the free function of the same name, so the call has to be qualified.
void Session::DrawMapLayers() { tvek_tool::DrawMapLayers(host_, preparedLayers_); }

void Session::Say(const Step& step, const std::string& what) const {
    std::printf("tvek-host: frame %d: %s%s%s\n", gFrame, step.text.c_str(), what.empty() ? "" : ": ",
                what.c_str());
}

std::string Session::InFolder(const std::string& path) const {
    // Nothing is put between the two, so options_.folder must end in '/'.
    return path.starts_with("/") ? path : options_.folder + path;
}

int Session::FindPlugin(const std::string& text) const {
    // A signature wins over a name or file. Otherwise the first plugin whose name, whole path or
    // path ending matches is taken: "hello/lin.so" finds "/sim/hello/lin.so", but "in.so" does
    // not, as the ending must follow a '/'.
    if (const int id = TVEKFindPluginBySignature(text.c_str()); id > 0) return id;
    for (int index = 0; index < TVEKCountPlugins(); ++index) {
        const int id = TVEKGetNthPlugin(index);
        const PluginText info = InfoOf(id);
        const std::string file = info.path;
        if (id > 0 && (text == info.name || file == text || file.ends_with("/" + text))) return id;
    }
    return -1;
}

Session::StepResult Session::Mouse(const Step& step) {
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
        // The answers are combined with &, so one 0 is enough: a click counts as taken when a
        // plugin took the press, the release or both.
        int result = 1;
        if (step.verb != "up") result = host_.MouseButton(step.x, step.y, true, step.button);
        if (step.verb != "down") result &= host_.MouseButton(step.x, step.y, false, step.button);
        what = Taken(result);
    }
    Say(step, what);
    return std::nullopt;
}

Session::StepResult Session::Key(const Step& step) {
    static const char* const kStages[] = {"before the windows", "by the focused window",
                                          "after the windows"};
    const int stage = host_.KeyPress(step.key, step.flags, step.virtualKey);
    Say(step,
        stage < 0 ? "left to the simulator" : std::string("taken by a plugin ") + kStages[stage]);
    return std::nullopt;
}

Session::StepResult Session::Command(const Step& step) {
    const tvek_host::HostCommand* command = host_.CommandNamed(step.words[0]);
    if (!command) return "no command " + step.words[0];
    // Only the handle is kept, since command points into the host's data and running a command may
    // involve plugin code.
    void* handle = command->handle;
    // "once" passes both tests and gives a press and a release; "begin" gives only the press,
    // "end" only the release.
    if (step.words[1] != "end") host_.PressCommand(handle);
    if (step.words[1] != "begin") host_.ReleaseCommand(handle);
    return std::nullopt;
}

// By item texts from a top menu: "Plugins/Menus/Say hello".
Session::StepResult Session::Menu(const Step& step) {
    std::vector<std::string> names;
    std::istringstream parts(step.rest);
    // The parser refuses an empty path, so names has a first entry.
    for (std::string part; std::getline(parts, part, '/');) names.push_back(part);
    const tvek_host::HostMenu* menu = nullptr;
    for (const tvek_host::HostMenu& m : host_.Menus())
        if (!m.parent && m.name == names[0]) menu = &m;
    if (!menu) return "no menu " + names[0];
    // Each name but the last must lead to a submenu. For "Plugins/My plugin/Say hello", the item
    // "My plugin" is found in Plugins, the menu attached at its position becomes the current one,
    // and "Say hello" is run from there.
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
        // An item with a command runs it through the host, as a press and a release; other items
        // go to the library by their id.
        if (void* command = item->command) {
            host_.PressCommand(command);
            host_.ReleaseCommand(command);
            Say(step, "ran its command");
            return std::nullopt;
        }
        Say(step, TVEKMenuHook(item->id) == 0 ? "a plugin's item" : "not a plugin's item");
        return std::nullopt;
    }
    // Reached only when the path names a top menu and nothing below it.
    return step.rest + " is a menu, not an item";
}

Session::StepResult Session::SetDataRef(const Step& step) {
    const auto d = FindDataRef(step.words[0]);
    if (!d) return "no dataref " + step.words[0];
    if (!TVEKCanWriteDataRef(d->ref)) return step.words[0] + " is not writable";
    const std::string& text = step.words[1];
    char* end = nullptr;
    const double number = std::strtod(text.c_str(), &end);
    // strtod consumes nothing of an empty text and leaves end at the terminator, which would look
    // like success, so emptiness is tested on its own.
    const bool numeric = !text.empty() && *end == '\0';
    const int types = TVEKGetDataRefTypes(d->ref);
    if (d->index >= 0 && numeric && (types & TVEK_TYPE_FLOAT_ARRAY)) {
        float v = static_cast<float>(number);
        TVEKSetDatavf(d->ref, &v, d->index, 1);
    } else if (d->index >= 0 && numeric && (types & TVEK_TYPE_INT_ARRAY)) {
        // The fraction is cut off: 2.7 is stored as 2.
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
        // The + 1 sends the terminating NUL as well, so that Read stops there when a shorter text
        // replaces a longer one: "AB" sends three bytes.
        TVEKSetDatab(d->ref, bytes.data(), 0, static_cast<int>(bytes.size()) + 1);
    } else {
        return "cannot set " + step.words[0] + " to " + text;
    }
    Say(step, "");
    return std::nullopt;
}

Session::StepResult Session::ExpectDataRef(const Step& step) {
    const auto d = FindDataRef(step.words[0]);
    if (!d) return "no dataref " + step.words[0];
    const auto actual = Read(*d);
    if (!actual) return "cannot read " + step.words[0];
    const std::string& op = step.words[1];
    const std::string& wanted = step.words[2];
    int order = 0;  // actual against wanted: -1, 0, 1
    if (actual->isText) {
        // compare may return any positive or negative number; the tests below use only its sign.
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
    // Recorded whether it passed or not. A dataref that is missing or cannot be read has already
    // returned and shows up only as a failed step.
    facts_.expectations.push_back({step.where, step.text, passed, actual->Show()});
    if (!passed) return "expected " + step.words[0] + " " + op + " " + wanted + ", is " + actual->Show();
    Say(step, "passed");
    return std::nullopt;
}

Session::StepResult Session::Aircraft(const Step& step) {
    if (step.words[0] == "unload") {
        // The event goes out before the path is cleared, while a load sets the path before its
        // event. Either way the host holds the aircraft's path during the event.
        TVEKEventHook(kEventAircraftUnloaded, 0, host_.ElapsedTime());
        host_.SetUserAircraft("", "");
        Say(step, "");
        return std::nullopt;
    }
    const std::string path = InFolder(step.words[1]);
    if (!std::filesystem::is_regular_file(path)) return "no aircraft file " + path;
    host_.SetUserAircraft(path, std::filesystem::path(path).filename().string());
    TVEKEventHook(kEventAircraftLoaded, 0, host_.ElapsedTime());
    Say(step, "");
    return std::nullopt;
}

Session::StepResult Session::Scenery(const Step& step) {
    std::string path = InFolder(step.words[1]);
    if (!std::filesystem::is_directory(path)) return "no scenery package " + path;
    if (!path.ends_with("/")) path += '/';
    // The parameter is the address of path's text, which lives only until this function returns,
    // so a receiver that keeps the text must copy it.
    TVEKEventHook(kEventSceneryLoaded, reinterpret_cast<intptr_t>(path.c_str()), host_.ElapsedTime());
    Say(step, "");
    return std::nullopt;
}

Session::StepResult Session::Switch(const Step& step) {
    // Only reload may come without a plugin, and 0 stands for that. FindPlugin gives a positive id
    // or -1, so the two cannot be confused.
    const int id = step.rest.empty() ? 0 : FindPlugin(step.rest);
    if (id < 0) return "no plugin " + step.rest;
    if (step.verb == "disable") TVEKDisablePlugin(id);
    if (step.verb == "enable" && !TVEKEnablePlugin(id)) return step.rest + " did not enable";
    if (step.verb == "reload") {
        // The library reloads every plugin, after the next frame's flight loops.
        TVEKReloadPlugins();
        Say(step, "every plugin reloads after the next flight loops");
    } else {
        Say(step, "");
    }
    return std::nullopt;
}

Session::StepResult Session::RunStep(const Step& step) {
    using Runner = StepResult (Session::*)(const Step&);
    // The verbs match those the parser accepts, apart from quit, which is handled below. A new
    // verb needs a row here and one in kVerbs.
    static const std::pair<const char*, Runner> kRunners[] = {
        {"click", &Session::Mouse},     {"down", &Session::Mouse},          {"up", &Session::Mouse},
        {"move", &Session::Mouse},      {"drag", &Session::Mouse},          {"wheel", &Session::Mouse},
        {"key", &Session::Key},         {"command", &Session::Command},     {"menu", &Session::Menu},
        {"set", &Session::SetDataRef},  {"expect", &Session::ExpectDataRef}, {"aircraft", &Session::Aircraft},
        {"scenery", &Session::Scenery}, {"disable", &Session::Switch},      {"enable", &Session::Switch},
        {"reload", &Session::Switch},
    };
    if (step.verb == "quit") {
        quit_ = true;
        Say(step, "");
        return std::nullopt;
    }
    for (const auto& [verb, runner] : kRunners)
        if (step.verb == verb) return (this->*runner)(step);
    return "cannot run " + step.verb;
}

// Draws a frame and prints the texts drawn, when they differ from the last frame's.
void Session::DrawFrame(int frame) {
    for (int kind : host_.DrawFrame())
        std::printf("tvek-host: frame %d: drawing point %d skipped at a plugin's request\n", frame,
                    kind);
    std::vector<std::string> drawn;
    for (const tvek_host::DrawnItem& item : host_.Drawn())
        if (item.kind == tvek_host::DrawnItem::kString)
            drawn.push_back(tvek_host::FormatArg(item.x) + ", " + tvek_host::FormatArg(item.y) +
                            ", " + tvek_host::FormatArg(item.text.c_str()) + ", " +
                            tvek_host::FormatArg(item.font));
    // Compares texts, positions and fonts, in drawing order. A frame without texts prints nothing
    // but empties lastDrawn_, so the same texts are printed again when they return.
    if (drawn == lastDrawn_) return;
    for (const std::string& text : drawn)
        std::printf("tvek-host: frame %d: drawn: %s\n", frame, text.c_str());
    lastDrawn_ = std::move(drawn);
}

}  // namespace tvek_tool
