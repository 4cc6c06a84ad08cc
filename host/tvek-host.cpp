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
#include "TvekHostProfile.h"
#include "TvekHostSession.h"

#include <TVEK/TVEKMenus.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tvek_tool::ReadNumber;
using tvek_tool::Step;

// Used when no frame count is given; a later script or input step raises it, see Run::Go.
constexpr int kDefaultFrames = 3;
constexpr int kExitFailed = 1;
constexpr int kExitBadUsage = 2;
// Limits both the frames argument and the frame of --snapshot. The message in ReadOptions spells
// the number out as text, so change the two together.
constexpr int kMaxFrames = 1000000;

const char kUsage[] =
    "usage: tvek-host <simulator folder> [frames] [--script FILE] [--input EVENTS]...\n"
    "                 [--pick ITEM]... [--report FILE.json] [--snapshot FRAME:FILE.svg]...\n"
    "                 [--profile] [--profile-svg FILE.svg]\n"
    "  <simulator folder>  holds Resources/plugins (and Aircraft/, Custom Scenery/...)\n"
    "  frames      how many frames to run, 0.05 s each; default 3, or the script's last\n"
    "  --script    steps to carry out (below)\n"
    "  --input     older form: FRAME:STEP;... with X,Y coordinates\n"
    "  --pick      picks a menu item by its host item id after the frames\n"
    "  --report    writes what each plugin did as JSON\n"
    "  --snapshot  writes what a frame drew as SVG\n"
    "  --profile   samples 1000 times a second which plugin runs and in what kind of\n"
    "              callback; prints each plugin's share of frame time and the slowest frames\n"
    "  --profile-svg  the same, also drawn as a bar a plugin\n"
    "exit status: 0 all went well; 1 a plugin failed to load, refused to start or to\n"
    "enable, was refused as a duplicate, reached the assertion handler, or a step or\n"
    "expectation failed; 2 a bad command line or script; 3 a plugin crashed\n";

// Goes to stdout when asked for with --help and to stderr after a mistake, so that the caller
// chooses the stream.
void PrintUsage(FILE* out) { std::fprintf(out, "%s%s", kUsage, tvek_tool::kScriptHelp); }

// Returns the exit status, so that ReadOptions can report and leave in one return statement.
int BadUsage(const std::string& what) {
    std::fprintf(stderr, "tvek-host: %s\n", what.c_str());
    PrintUsage(stderr);
    return kExitBadUsage;
}

// Unlike BadUsage this leaves the usage out: the place and what was expected there are enough to
// mend a step.
int BadScript(const tvek_tool::ScriptError& error) {
    std::fprintf(stderr, "tvek-host: %s: expected %s\n", error.where.c_str(),
                 error.expected.c_str());
    return kExitBadUsage;
}

// ---- Menus ----------------------------------------------------------------------

using tvek_host::HostMenu;
using tvek_host::StandInHost;

// Deeper than any menu a plugin builds; stops a host handle given twice from
// printing forever.
constexpr int kMaxMenuDepth = 16;

// Looks the handle up by value in the host's present list and never follows it, so the handle of a
// menu that is gone can be passed too.
bool IsLiveMenu(const StandInHost& host, void* handle) {
    for (const HostMenu& menu : host.Menus())
        if (menu.handle == handle) return true;
    return false;
}

// The check mark and enabled state come from the library, as a simulator
// asks for them each time it draws a menu.
void PrintItems(const StandInHost& host, const HostMenu& menu, int depth) {
    // Two columns a level: the items of a top menu have depth 1 and start at column 4, under a
    // title that PrintMenus puts at column 2.
    const std::string indent(2 * depth + 2, ' ');
    for (size_t position = 0; position < menu.items.size(); ++position) {
        const tvek_host::HostMenuItem& item = menu.items[position];
        const int at = static_cast<int>(position);
        // Stays -1 unless the library fills it in. No answer or a negative mark prints no box, 0
        // prints "[ ]" and a positive mark "[x]".
        int mark = -1;
        const bool answered = TVEKCheckMenuHook(menu.handle, at, &mark) == 0;
        const char* check = !answered || mark < 0 ? "" : mark ? "[x] " : "[ ] ";
        const bool separator = item.name == "-";
        std::printf("%s#%d %s%s%s%s\n", indent.c_str(), item.id, check,
                    separator ? "-----" : item.name.c_str(), item.command ? " (command)" : "",
                    TVEKMenuItemEnabled(menu.handle, at) ? "" : " (disabled)");
        // At the limit the item's own line has been printed already; only the descent into its
        // submenus is left out.
        if (depth >= kMaxMenuDepth) continue;
        // A submenu is tied to its item by parent handle and position. Its own name is not printed
        // here, since the item's line serves as its title.
        for (const HostMenu& sub : host.Menus())
            if (sub.parent == menu.handle && sub.position == at) PrintItems(host, sub, depth + 1);
    }
    // Submenus that the library hung at no item of this menu.
    for (const HostMenu& sub : host.Menus()) {
        if (sub.parent != menu.handle) continue;
        // The sign is tested before the cast, because a negative position would turn into a huge
        // size_t. With 3 items, positions 0 to 2 were printed by the loop above, while -1 or 3
        // falls through to here.
        if (sub.position >= 0 && static_cast<size_t>(sub.position) < menu.items.size()) continue;
        std::printf("%s%s (at position %d)\n", indent.c_str(), sub.name.c_str(), sub.position);
        if (depth < kMaxMenuDepth) PrintItems(host, sub, depth + 1);
    }
}

void PrintMenus(const StandInHost& host, const char* when) {
    std::printf("tvek-host: menus %s:\n", when);
    for (const HostMenu& menu : host.Menus()) {
        // Only roots start a tree; the rest are reached through PrintItems. A menu whose parent is
        // no longer in the list counts as a root, or it would not be printed at all.
        if (menu.parent && IsLiveMenu(host, menu.parent)) continue;
        std::printf("  %s\n", menu.name.c_str());
        PrintItems(host, menu, 1);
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
        // An instance that has not been placed gets no coordinates, so that its stored numbers are
        // not taken for a real position.
        if (instance.placed)
            std::printf(", at x=%g y=%g z=%g heading=%g pitch=%g roll=%g",
                        static_cast<double>(p[0]), static_cast<double>(p[1]),
                        static_cast<double>(p[2]), static_cast<double>(p[3]),
                        static_cast<double>(p[4]), static_cast<double>(p[5]));
        // The values pair with the dataref names by index, and there may be fewer of them. Names a
        // and b with the single value 1.5 print as "; a=1.5, b=?".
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

// ---- The run ------------------------------------------------------------------------

struct Options {
    // Absolute and ending with '/' once ReadOptions has succeeded.
    std::string folder;
    int frames = -1;  // -1: not given
    // Steps from --script and --input go into this one list, and every frame is handed the whole
    // of it.
    std::vector<Step> steps;
    std::vector<int> picks;
    std::string report;
    // Naming the same frame twice keeps the later file.
    std::map<int, std::string> snapshots;  // frame: file
    bool profile = false;
    // Empty when no drawing is wanted. Setting it also sets profile, which Go tests before it
    // looks here.
    std::string profileSvg;
};

// One run from start-up to exit status. It keeps references to the host and the options, so both
// must outlive it; main declares them before the temporary Run for that reason.
class Run {
public:
    Run(tvek_host::StandInHost& host, const Options& options)
        : host_(host), options_(options), session_(host, {options.folder, options.snapshots}) {}

    int Go();

private:
    void Summary(int status, int framesRun);
    int Status() const;

    tvek_host::StandInHost& host_;
    const Options& options_;
    tvek_tool::Session session_;
    // Sum over the frames of how many failures Session::Frame returned. It feeds both the exit
    // status and the summary.
    int stepFailures_ = 0;
};

// Go asks for this after session_.Stop(), so what the ledger and the facts hold by then counts.
// Menu picks that no plugin took, and output files that could not be written, do not change it.
int Run::Status() const {
    if (session_.ledger().AnyFailure() || !session_.facts().failedCheckList.empty() ||
        stepFailures_)
        return kExitFailed;
    return EXIT_SUCCESS;
}

void Run::Summary(int status, int framesRun) {
    int loaded = 0, refused = 0, failed = 0, enabled = 0;
    std::printf("tvek-host: summary: %d frames run\n", framesRun);
    for (const tvek_tool::PluginEntry& p : session_.ledger().Plugins()) {
        // Each comparison adds 1 or 0, so one pass yields all the totals.
        loaded += p.status == tvek_tool::PluginEntry::kLoaded;
        refused += p.status == tvek_tool::PluginEntry::kRefused;
        failed += p.status == tvek_tool::PluginEntry::kFailed;
        enabled += p.enabledAtEnd;
        // A plugin without a recorded name is shown by its path alone.
        std::string who = p.name.empty() ? p.path : p.name + " (" + p.signature + ") " + p.path;
        std::printf("tvek-host:   %s: %s%s%s%s\n", tvek_tool::StatusName(p.status), who.c_str(),
                    p.reason.empty() ? "" : ": ", p.reason.c_str(),
                    p.status != tvek_tool::PluginEntry::kLoaded ? ""
                    : p.enabledAtEnd                            ? ", enabled at the end"
                                                                : ", disabled at the end");
    }
    std::printf("tvek-host: %d loaded (%d enabled at the end), %d refused, %d failed; "
                "%d failed checks, %d failed steps\n",
                loaded, enabled, refused, failed,
                static_cast<int>(session_.facts().failedCheckList.size()), stepFailures_);
    std::printf("tvek-host: exit status %d\n", status);
}
// The order matters: menus and instances are printed and picks made while the session is still up,
// then it is stopped, then the status is worked out, and the report and summary, which both carry
// that status, come last.
int Run::Go() {
    session_.Start();
    int frames = options_.frames >= 0 ? options_.frames : kDefaultFrames;
    // With no count given, a step at frame 12 makes the run 12 frames long, while one at frame 2
    // leaves it at the default 3. A count that was given is not stretched; ReadOptions has already
    // refused steps beyond it.
    if (options_.frames < 0)
        for (const Step& step : options_.steps) frames = std::max(frames, step.frame);
    int framesRun = 0;
    // Stays empty without --profile. A timer that fails to start is reported, but the run goes on
    // and the exit status is not touched.
    std::optional<tvek_tool::Profiler> profiler;
    if (options_.profile && !profiler.emplace().Start())
        std::printf("tvek-host: cannot start the profile's timer\n");
    // A request to quit is looked at between frames: the frame in which it was made is finished
    // and counted, and the next one does not begin.
    for (int frame = 1; frame <= frames && !session_.QuitRequested(); ++frame) {
        if (profiler) profiler->FrameBegin(frame);
        stepFailures_ += static_cast<int>(session_.Frame(frame, options_.steps).size());
        if (profiler) profiler->FrameEnd();
        framesRun = frame;
    }
    if (profiler) {
        // Sampling ends before the results are printed, so that the printing is not measured along
        // with the frames.
        profiler->Stop();
        profiler->Print(stdout);
        if (!options_.profileSvg.empty() && !profiler->WriteSvg(options_.profileSvg))
            std::printf("tvek-host: cannot write %s\n", options_.profileSvg.c_str());
    }
    PrintInstances(host_);
    PrintMenus(host_, "at the end");
    if (!options_.picks.empty()) {
        // Picks are made in command line order, and an id given twice is picked twice.
        for (int id : options_.picks) {
            // 0: the item was a plugin's, which took the pick.
            const bool taken = TVEKMenuHook(id) == 0;
            std::printf("tvek-host: pick #%d: %s\n", id,
                        taken ? "a plugin's item" : "not a plugin's item");
        }
        // Printed again because a pick may change check marks, enabled states or the menus
        // themselves.
        PrintMenus(host_, "after the picks");
    }
    // The facts go into the report, so the frames here and the status below must be set before
    // WriteReport is called.
    session_.facts().frames = framesRun;
    session_.Stop();
    const int status = Status();
    session_.facts().status = status;
    if (!options_.report.empty() &&
        !tvek_tool::WriteReport(options_.report, session_.ledger(), session_.MenusAtEnd(),
                                session_.WindowsAtEnd(), session_.facts()))
        std::printf("tvek-host: cannot write %s\n", options_.report.c_str());
    Summary(status, framesRun);
    return status;
}

// Each problem is said before the usage.
int ReadOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument and moves i past it, so that the loop does not read it a second
        // time. Gives nullopt when the option is the last argument.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        if (arg == "--help" || arg == "-h") {
            // Acts as soon as it is met: a mistake earlier on the line is reported instead, and
            // one after it is not seen.
            PrintUsage(stdout);
            return EXIT_SUCCESS;
        } else if (arg == "--script") {
            const auto file = value();
            if (!file) return BadUsage("--script needs a file");
            std::ifstream in(*file);
            if (!in) return BadUsage("cannot read the script " + *file);
            std::stringstream text;
            text << in.rdbuf();
            // The file name goes along so that an error can say where it is.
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
        } else if (arg == "--profile") {
            options.profile = true;
        } else if (arg == "--profile-svg") {
            const auto file = value();
            if (!file) return BadUsage("--profile-svg needs a file");
            options.profile = true;
            options.profileSvg = *file;
        } else if (arg == "--snapshot") {
            const auto text = value();
            // The first colon splits, so "2:a:b.svg" means frame 2 and file "a:b.svg". A missing
            // value and a missing colon both end up as npos, which keeps the next statement from
            // using an empty optional.
            const size_t colon = text ? text->find(':') : std::string::npos;
            const auto frame = colon == std::string::npos
                                   ? std::nullopt
                                   : ReadNumber(text->substr(0, colon), 1, kMaxFrames);
            // The second test catches "2:" with no file after the colon. It is reached only when a
            // frame was read, and then text and colon are both valid.
            if (!frame || colon + 1 == text->size())
                return BadUsage("--snapshot needs FRAME:FILE.svg, a frame of 1 or more");
            options.snapshots[*frame] = text->substr(colon + 1);
        } else if (arg.starts_with("--")) {
            // Only a double dash is refused here; an argument with a single dash, other than -h,
            // is taken as positional.
            return BadUsage("no option " + arg);
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.empty()) return BadUsage("no simulator folder given");
    if (positional.size() > 2) return BadUsage("too many arguments: " + positional[2]);
    if (positional.size() == 2) {
        // 0 is allowed: the plugins are started and stopped without a frame being run.
        const auto frames = ReadNumber(positional[1], 0, kMaxFrames);
        if (!frames) return BadUsage("frames must be a number from 0 to 1000000, not " + positional[1]);
        options.frames = *frames;
    }
    if (!std::filesystem::is_directory(positional[0]))
        return BadUsage(positional[0] + " is not a folder");
    // The simulator hands over an absolute path ending with a separator.
    options.folder = std::filesystem::absolute(positional[0]).lexically_normal().string();
    // Normalising keeps a separator that was typed, so one is added only where it is missing: from
    // /home, both "sim" and "./sim/" become "/home/sim/".
    if (options.folder.back() != '/') options.folder += '/';
    // Checked after the loop because the frame count may stand after the options it limits. With
    // no count it is -1 and both checks pass everything. With a count of 5, a step at frame 8
    // gives "expected a frame up to the last one (5), not 8".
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
    // Installed before the host exists and any plugin is loaded, so that a crash during start-up
    // is reported too.
    tvek_tool::InstallCrashReport(tvek_tool::CurrentFrame());
    tvek_host::StandInHost host;
    return Run(host, options).Go();
}
