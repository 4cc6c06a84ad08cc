// The checks and how each is carried out: a Driver runs the stand-in host
// on the check's folder (bringing the plugin up where it belongs, running
// frames with the input and notifications the check asks for, carrying out
// the check's own steps) and, after each frame, reads the watches the check
// set: what became of the plugin, the library's consistency checks, what it
// left for the cleanup, misuse reports, allocations, slow callbacks.
#include "TvekValidate.h"

#include "TVEKStandInHost.h"
#include "TvekHostCrash.h"
#include "TvekHostSession.h"
#include "TvekValidateAlloc.h"
#include "TvekValidateTiming.h"

#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKMenus.h>
#include <TVEK/TVEKPlugin.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tvek_validate {

namespace {

using tvek_tool::Step;

// Callbacks in which a plugin must not allocate, and the time any callback
// but the entry points may take.
constexpr int kRealTimeKinds[] = {TVEK_CALL_FLIGHT_LOOP, TVEK_CALL_DRAW};
constexpr double kBudgetMilliseconds = 1.0;
// Disable and enable rounds of the cycles check.
constexpr int kSwitchRounds = 3;
// Host events that the library relays to the plugins as messages: without
// a parameter, and with one (an aircraft's index).
constexpr int kNotifications[] = {2, 4, 6, 7, 11};
constexpr int kNotificationsWithIndex[] = {13, 14, 15};
constexpr char kEchoSignature[] = "tvek.examples.echo";

const char* const kScreenKeys[] = {"a", "h", "shift+x", "ctrl+h", "Enter", "Escape", "Tab",
                                   "Backspace", "Space", "Left", "Up", "F1", "alt+q", "1"};

// Steps of the validator's own, in the script form the session reads.
std::string ScriptAt(int frame, const std::vector<std::string>& lines) {
    std::string script;
    for (const std::string& line : lines) script += "at " + std::to_string(frame) + " " + line + "\n";
    return script;
}

std::string AircraftLoad(const Target& target) {
    return "aircraft load \"" + target.HomeInSim() + "/" + target.acf + "\"";
}

// What a plugin's failure line calls it.
std::string Who(const tvek_tool::PluginEntry* entry, const std::string& path) {
    if (entry && !entry->name.empty()) return entry->name + " (" + entry->signature + ")";
    if (entry && !entry->signature.empty()) return entry->signature;
    return path.substr(path.rfind('/') + 1);
}

class Driver {
public:
    Driver(CheckRun& run, const Check& check)
        : run_(run), check_(check), rng_(run.settings.seed),
          session_(host_, {run.sim, {}}) {}
    ~Driver() {
        if (allocations_) TvekAllocWatchDisarm();
    }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // Watches, set before BringUp.
    void WatchLeftovers() { leftovers_ = true; }
    void WatchMisuse() { misuse_ = true; }
    void WatchAllocations();
    void WatchTiming() { timing_.emplace(kBudgetMilliseconds, tvek_tool::CurrentFrame()); }
    // What each frame brings besides the check's own steps.
    void WithInput() { input_ = true; }
    void WithNotifications() { notifications_ = true; }

    // The library started, and the plugin loaded where it belongs, in frame
    // 1 for an aircraft or scenery plugin; false when it is not up.
    bool BringUp();
    // Frames with the input and notifications asked for.
    void Frames(int count);
    // One frame carrying out the check's steps (script lines); the failure
    // of each, in order, or empty for one that went well.
    std::vector<std::string> Frame(const std::vector<std::string>& steps);
    // False, after reporting it, when the plugin is not loaded and enabled:
    // why, as the ledger has it, after "what: " when given.
    bool Up(const std::string& what = {});
    void Disable() { Frame({"disable " + run_.pluginPath}); }
    // Every plugin reloaded, after the next frame's flight loops; a scenery
    // plugin comes back when its package is loaded again, as the simulator
    // does when it loads scenery.
    void Reload();
    // The plugin disabled, then the shutdown.
    void Finish();

    // Said once for each plugin and key; the key is the reason unless given.
    void Fail(const std::string& reason, int kind, int frame, const std::string& key = {});
    const std::string& PluginStep() const { return run_.pluginPath; }
    const Target& target() const { return run_.target; }
    const Settings& settings() const { return run_.settings; }
    int frame() const { return frame_; }

private:
    void Poll();
    void ReportSlowest();
    // With --trace: the frame, its steps, and which plugin each id names
    // whenever that changed, between the trace module's lines.
    void Trace(const std::vector<Step>& steps);
    std::vector<Step> RandomInput();
    void Notify();
    tvek_tool::PluginEntry* Entry();

    CheckRun& run_;
    const Check& check_;
    std::mt19937 rng_;
    tvek_host::StandInHost host_;
    tvek_tool::Session session_;
    int frame_ = 0;
    bool leftovers_ = false, misuse_ = false, allocations_ = false;
    bool input_ = false, notifications_ = false;
    std::optional<TimingWatch> timing_;
    size_t leftoversSeen_ = 0, reportsSeen_ = 0, failedChecksSeen_ = 0;
    std::set<std::string> said_;  // failures already reported
    std::string plugins_;          // the ids and names last traced
    std::map<int, TimingWatch::Slow> slowest_;  // by kind
};

void Driver::Trace(const std::vector<Step>& steps) {
    if (run_.settings.trace.empty()) return;
    std::string text, plugins;
    for (int index = 0; index < TVEKCountPlugins(); ++index) {
        const int id = TVEKGetNthPlugin(index);
        const tvek_tool::PluginText info = tvek_tool::InfoOf(id);
        plugins += (plugins.empty() ? "" : ", ") + std::to_string(id) + " " + info.name + " (" +
                   info.signature + ")";
    }
    if (plugins != plugins_) text += "plugins: " + plugins + "\n";
    plugins_ = plugins;
    text += "frame " + std::to_string(frame_) + "\n";
    for (const Step& step : steps) text += "step: " + step.text + "\n";
    tvek_tool::WriteFile(run_.settings.trace, text, true);
}

tvek_tool::PluginEntry* Driver::Entry() {
    for (tvek_tool::PluginEntry& entry : session_.ledger().Plugins())
        if (entry.path == run_.pluginPath) return &entry;
    return nullptr;
}

void Driver::Fail(const std::string& reason, int kind, int frame, const std::string& key) {
    if (!said_.insert((key.empty() ? reason : key) + "|" + std::to_string(kind)).second) return;
    run_.results.Fail({reason, Who(Entry(), run_.pluginPath), kind, frame});
}

void Driver::WatchAllocations() {
    if (!TvekAllocWatchInterposed()) {
        run_.results.Skip("the allocator cannot be watched: another one comes first "
                          "(AddressSanitizer's?)");
        return;
    }
    allocations_ = true;
    // The library's own address, not a stub of ours: the watch tells its code by it.
    const auto currentCall =
        reinterpret_cast<int (*)(int*)>(dlsym(RTLD_DEFAULT, "TVEKDiagnosticsCurrentCall"));
    TvekAllocWatchArm(currentCall, tvek_tool::CurrentFrame(), kRealTimeKinds,
                      static_cast<int>(std::size(kRealTimeKinds)));
}

bool Driver::BringUp() {
    session_.Start();
    std::vector<std::string> steps;
    if (run_.target.kind == Target::kAircraft)
        steps.push_back(AircraftLoad(run_.target));
    if (run_.target.kind == Target::kScenery)
        steps.push_back("scenery load \"" + run_.target.HomeInSim() + "\"");
    for (const std::string& failure : Frame(steps))
        if (!failure.empty()) Fail(failure, TVEK_CALL_NONE, frame_);
    return Up();
}

// As the library has it now; why not, as the ledger read it from the log.
bool Driver::Up(const std::string& what) {
    const std::string after = what.empty() ? "" : what + ": ";
    const int id = TVEKFindPluginByPath(run_.pluginPath.c_str());
    if (id > 0 && TVEKIsPluginEnabled(id)) return true;
    tvek_tool::PluginEntry* entry = Entry();
    if (!entry || entry->reason.empty()) {
        Fail(after + (id > 0 ? "it is not enabled" : "the library did not load it"),
             TVEK_CALL_NONE, frame_);
        return false;
    }
    const int kind = entry->status == tvek_tool::PluginEntry::kLoaded    ? TVEK_CALL_ENABLE
                     : entry->status == tvek_tool::PluginEntry::kRefused ? TVEK_CALL_START
                                                                         : TVEK_CALL_NONE;
    Fail(after + entry->reason, kind, entry->frame);
    return false;
}

void Driver::Reload() {
    Frame({"reload"});
    Frames(1);
    if (run_.target.kind == Target::kScenery)
        Frame({"scenery load \"" + run_.target.HomeInSim() + "\""});
}

std::vector<std::string> Driver::Frame(const std::vector<std::string>& lines) {
    ++frame_;
    std::vector<Step> steps;
    if (auto error = tvek_tool::ReadScript(ScriptAt(frame_, lines), check_.name, steps))
        Fail("cannot run its own step: " + error->expected, TVEK_CALL_NONE, frame_);
    const size_t own = steps.size();
    if (input_)
        for (Step& step : RandomInput()) steps.push_back(std::move(step));
    std::vector<std::string> failures(own);
    Trace(steps);
    if (notifications_) Notify();
    for (const auto& failure : session_.Frame(frame_, steps)) {
        const size_t index = static_cast<size_t>(failure.step - steps.data());
        if (index < own) failures[index] = failure.why;
    }
    Poll();
    return failures;
}

void Driver::Frames(int count) {
    for (int i = 0; i < count && !session_.QuitRequested(); ++i) Frame({});
}

void Driver::Finish() {
    Disable();
    session_.Stop();
    Poll();
    ReportSlowest();
}

// ---- What each frame brings -----------------------------------------------------------

// Input a user might give, from the seed: the mouse (often inside the
// plugin's own windows), keys, the plugin's commands and menu items.
std::vector<Step> Driver::RandomInput() {
    const auto chance = [this](int percent) { return static_cast<int>(rng_() % 100) < percent; };
    const auto pick = [this](size_t count) { return static_cast<size_t>(rng_() % count); };
    std::vector<std::string> lines;
    if (chance(60)) {
        int x = static_cast<int>(rng_() % tvek_tool::kScreenWidth);
        int y = static_cast<int>(rng_() % tvek_tool::kScreenHeight);
        std::vector<TVEKDiagnosticsWindow> own;
        for (const tvek_tool::Window& w : tvek_tool::LiveWindows())
            if (w.ownerPath == run_.pluginPath) own.push_back(w.state);
        if (!own.empty() && chance(70)) {
            const TVEKDiagnosticsWindow& w = own[pick(own.size())];
            x = w.left + static_cast<int>(rng_() % static_cast<unsigned>(std::max(1, w.right - w.left)));
            y = w.bottom + static_cast<int>(rng_() % static_cast<unsigned>(std::max(1, w.top - w.bottom)));
        }
        static const char* const kMouse[] = {"click", "click", "move", "wheel"};
        const std::string at = " " + std::to_string(x) + " " + std::to_string(y);
        const char* verb = kMouse[pick(std::size(kMouse))];
        lines.push_back(verb + at + (std::string(verb) == "click" && chance(20) ? " right" : ""));
        if (chance(15)) lines.push_back("down" + at), lines.push_back("drag" + at),
                        lines.push_back("up" + at);
    }
    if (chance(30)) lines.push_back(std::string("key ") + kScreenKeys[pick(std::size(kScreenKeys))]);
    tvek_tool::PluginEntry* entry = Entry();
    if (entry && !entry->commands.empty() && chance(20))
        lines.push_back("command " + entry->commands[pick(entry->commands.size())] + " once");
    if (entry && !entry->menus.empty() && chance(20)) {
        // The items of the plugin's menus, by their texts from a top menu.
        const std::vector<tvek_host::HostMenu>& menus = host_.Menus();
        const auto pathOf = [&](const tvek_host::HostMenu* menu) {
            std::string path = menu->name;
            for (int depth = 0; menu->parent && depth < 16; ++depth) {
                const auto parent = std::find_if(menus.begin(), menus.end(),
                                                 [&](const auto& m) { return m.handle == menu->parent; });
                if (parent == menus.end() || menu->position < 0 ||
                    static_cast<size_t>(menu->position) >= parent->items.size())
                    return std::string();
                path = parent->name + "/" + parent->items[static_cast<size_t>(menu->position)].name +
                       path.substr(menu->name.size());
                menu = &*parent;
            }
            return path;
        };
        std::vector<std::string> items;
        for (const tvek_host::HostMenu& menu : menus) {
            if (std::find(entry->menus.begin(), entry->menus.end(), menu.name) == entry->menus.end())
                continue;
            const std::string path = pathOf(&menu);
            for (size_t i = 0; i < menu.items.size() && !path.empty(); ++i) {
                const tvek_host::HostMenuItem& item = menu.items[i];
                const tvek_host::HostCommand* command = host_.CommandOf(item.command);
                if (item.name == "-" || item.name.find('/') != std::string::npos ||
                    !TVEKMenuItemEnabled(menu.handle, static_cast<int>(i)) ||
                    (command && command->name == tvek_host::StandInHost::kQuitCommand))
                    continue;
                items.push_back(path + "/" + item.name);
            }
        }
        if (!items.empty()) lines.push_back("menu " + items[pick(items.size())]);
    }
    std::vector<Step> steps;
    tvek_tool::ReadScript(ScriptAt(frame_, lines), "input", steps);
    return steps;
}

// The simulator's notifications, from the seed, and now and then Echo
// switched off and on, so that its greeting reaches every plugin again.
void Driver::Notify() {
    if (rng_() % 2)
        TVEKEventHook(kNotifications[rng_() % std::size(kNotifications)], 0, host_.ElapsedTime());
    if (rng_() % 4 == 0)
        TVEKEventHook(kNotificationsWithIndex[rng_() % std::size(kNotificationsWithIndex)],
                      static_cast<intptr_t>(rng_() % tvek_host::StandInHost::kPlaneCount),
                      host_.ElapsedTime());
    if (frame_ % 10 == 5)
        if (const int echo = TVEKFindPluginBySignature(kEchoSignature); echo > 0) {
            TVEKDisablePlugin(echo);
            TVEKEnablePlugin(echo);
        }
}

// ---- The watches ------------------------------------------------------------------------

void Driver::Poll() {
    const tvek_tool::RunFacts& facts = session_.facts();
    for (; failedChecksSeen_ < facts.failedCheckList.size(); ++failedChecksSeen_) {
        const auto& failed = facts.failedCheckList[failedChecksSeen_];
        Fail("the library's consistency check failed: " + failed.text, failed.kind, failed.frame);
    }
    const tvek_tool::Ledger& ledger = session_.ledger();
    for (; leftovers_ && leftoversSeen_ < ledger.Leftovers().size(); ++leftoversSeen_) {
        const tvek_tool::Leftover& left = ledger.Leftovers()[leftoversSeen_];
        if (left.path == run_.pluginPath)
            Fail("left for the library's cleanup at its unload: " + tvek_tool::DescribeCounts(left.counts),
                 TVEK_CALL_STOP, left.frame);
    }
    for (; misuse_ && reportsSeen_ < ledger.Reports().size(); ++reportsSeen_) {
        const tvek_tool::MisuseReport& report = ledger.Reports()[reportsSeen_];
        // Alone in its folder, a call from another thread can only be its own.
        if (report.path == run_.pluginPath || report.report == TVEK_REPORT_WRONG_THREAD)
            Fail(tvek_tool::DescribeReport(report.report, report.text), report.kind, report.frame);
    }
    const auto ours = [this](int plugin) {
        const tvek_tool::PluginText info =
            plugin > 0 ? tvek_tool::InfoOf(plugin) : tvek_tool::PluginText{};
        return run_.pluginPath == info.path;
    };
    if (allocations_) {
        TvekAllocation kept[64];
        const int count = TvekAllocWatchTake(kept, static_cast<int>(std::size(kept)));
        for (int i = 0; i < count; ++i)
            if (ours(kept[i].plugin))
                Fail("allocated " + std::to_string(kept[i].bytes) + " bytes", kept[i].kind,
                     kept[i].frame, "allocated");
    }
    if (timing_)
        for (const TimingWatch::Slow& slow : timing_->Take())
            if (ours(slow.plugin)) {
                auto [at, added] = slowest_.try_emplace(slow.kind, slow);
                if (!added && slow.milliseconds > at->second.milliseconds) at->second = slow;
            }
}

// The slowest call of each kind, with its frame: a busy machine can only
// make a call look shorter (the watch starts timing it late), never longer.
void Driver::ReportSlowest() {
    for (const auto& [kind, slow] : slowest_) {
        char took[64];
        std::snprintf(took, sizeof took, "took %.1f ms, over the budget of %g ms", slow.milliseconds,
                      kBudgetMilliseconds);
        Fail(took, slow.kind, slow.frame);
    }
    slowest_.clear();
}

// ---- The checks ---------------------------------------------------------------------------

void Lifecycle(Driver& d) {
    if (!d.BringUp()) return;
    d.Frames(d.settings().frames);
    d.Finish();
}

void Input(Driver& d) {
    d.WithInput();
    Lifecycle(d);
}

// Disabled and enabled again, then reloaded with every plugin: each time it
// must come back.
void Cycles(Driver& d) {
    if (!d.BringUp()) return;
    d.Frames(2);
    for (int round = 1; round <= kSwitchRounds; ++round) {
        d.Disable();
        d.Frames(1);
        const std::string failure = d.Frame({"enable " + d.PluginStep()})[0];
        if (!failure.empty()) {
            d.Fail("did not enable again after being disabled (round " + std::to_string(round) +
                       ")",
                   TVEK_CALL_ENABLE, d.frame());
            return;
        }
        d.Frames(1);
    }
    d.Reload();
    if (!d.Up("did not come back after a reload")) return;
    d.Frames(2);
    d.Finish();
}

void Leftovers(Driver& d) {
    d.WatchLeftovers();
    d.WithInput();
    if (!d.BringUp()) return;
    d.Frames(d.settings().frames / 2);
    d.Reload();
    if (!d.Up("did not come back after a reload")) return;
    d.Frames(d.settings().frames / 2);
    d.Finish();
}

void Misuse(Driver& d) {
    d.WatchMisuse();
    d.WithInput();
    if (!d.BringUp()) return;
    d.Frames(d.settings().frames);
    d.Disable();
    d.Frame({"enable " + d.PluginStep()});
    d.Frames(2);
    d.Finish();
}

void Messages(Driver& d) {
    d.WithNotifications();
    d.WithInput();
    Lifecycle(d);
}

// Its aircraft loaded (at bring-up), unloaded, loaded again.
void Aircraft(Driver& d) {
    if (!d.BringUp()) return;
    d.Frames(d.settings().frames / 2);
    d.Frame({"aircraft unload"});
    d.Frames(1);
    d.Frame({AircraftLoad(d.target())});
    if (!d.Up("did not come back with its aircraft")) return;
    d.Frames(d.settings().frames / 2);
    d.Frame({"aircraft unload"});
    d.Finish();
}

void Scenery(Driver& d) {
    d.WithInput();
    Lifecycle(d);
}

void Allocations(Driver& d) {
    d.WatchAllocations();
    d.WithNotifications();
    d.WithInput();
    Lifecycle(d);
}

void Timing(Driver& d) {
    d.WatchTiming();
    d.WithNotifications();
    d.WithInput();
    Lifecycle(d);
}

// Unloaded and loaded again, many times: with its aircraft for an aircraft
// plugin, by reloading every plugin otherwise.
void LoadCycles(Driver& d) {
    if (!d.BringUp()) return;
    const bool aircraft = d.target().kind == Target::kAircraft;
    for (int cycle = 1; cycle <= d.settings().cycles; ++cycle) {
        if (aircraft) {
            d.Frame({"aircraft unload"});
            d.Frame({AircraftLoad(d.target())});
        } else {
            d.Reload();
        }
        if (!d.Up("did not come back in load cycle " + std::to_string(cycle))) return;
    }
    d.Finish();
}

// Everything the lower levels do, in one run under AddressSanitizer, whose
// findings end the process through the death callback (tvek-validate.cpp).
void UnderAddressSanitizer(Driver& d) {
    d.WithNotifications();
    d.WithInput();
    if (!d.BringUp()) return;
    d.Frames(d.settings().frames);
    d.Disable();
    d.Frame({"enable " + d.PluginStep()});
    d.Reload();
    if (!d.Up("did not come back after a reload")) return;
    d.Finish();
}

const char* OnlyAircraft(const Target& t) {
    return t.kind == Target::kAircraft ? nullptr : "not an aircraft plugin";
}
const char* OnlyScenery(const Target& t) {
    return t.kind == Target::kScenery ? nullptr : "not a scenery plugin";
}

template <void (*Scenario)(Driver&)>
void Runs(const Check& check, CheckRun& run) {
    Driver driver(run, check);
    Scenario(driver);
}

}  // namespace

const std::vector<Check> kChecks = {
    {"lifecycle", 1, false, "loads, starts, enables, runs frames, disables, stops",
     &Runs<Lifecycle>, nullptr},
    {"input", 2, false, "mouse, keys, its commands and menu items at random from the seed",
     &Runs<Input>, nullptr},
    {"cycles", 3, false, "disabled and enabled again, and a reload: it comes back each time",
     &Runs<Cycles>, nullptr},
    {"leftovers", 3, false,
     "nothing left registered for the library's cleanup at its unloads (input and a reload)",
     &Runs<Leftovers>, nullptr},
    {"misuse", 3, false, "no misuse report from the library, no call from another thread",
     &Runs<Misuse>, nullptr},
    {"messages", 4, true, "the simulator's notifications and the example plugins' messages",
     &Runs<Messages>, nullptr},
    {"aircraft", 4, true, "loaded and unloaded with its aircraft, twice", &Runs<Aircraft>,
     &OnlyAircraft},
    {"scenery", 4, true, "loaded with its scenery package", &Runs<Scenery>, &OnlyScenery},
    {"allocations", 4, true, "no allocation in its flight loops and draw callbacks",
     &Runs<Allocations>, nullptr},
    {"timing", 5, true, "no callback over 1 ms (its entry points aside)", &Runs<Timing>, nullptr},
    {"load-cycles", 5, true, "unloaded and loaded again, --cycles times (100)", &Runs<LoadCycles>,
     nullptr},
    {"asan", 5, true, "the whole run under AddressSanitizer", &Runs<UnderAddressSanitizer>, nullptr,
     true},
};

const Check* CheckNamed(const std::string& name) {
    for (const Check& check : kChecks)
        if (name == check.name) return &check;
    return nullptr;
}

void RunCheck(const Check& check, CheckRun& run) { check.run(check, run); }

std::string Target::HomeInSim() const {
    if (kind == kMain) return {};
    const std::string folder = home.substr(home.rfind('/') + 1);
    return (kind == kAircraft ? "Aircraft/" : "Custom Scenery/") + folder;
}

std::string FailureLine(const std::string& check, const Failure& failure, unsigned seed) {
    return "tvek-validate: FAIL " + check + ": " + failure.plugin + ": " + failure.reason + ", " +
           tvek_tool::CallKindPhrase(failure.kind) + ", frame " + std::to_string(failure.frame) +
           "; seed " + std::to_string(seed);
}

}  // namespace tvek_validate
