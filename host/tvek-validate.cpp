// tvek-validate: checks a plugin the way a strict host would, for its author
// and for CI. Each check of the strictness asked for (TvekValidateRun.cpp)
// runs in a child process of its own, on a simulator folder made for it
// (with the example plugins beside the plugin for the checks of levels 4 and
// 5), so that a crash fails that check and the others still run. Every
// failure is one line: the check, the plugin, what went wrong, the kind of
// callback, the frame, and the seed that reproduces it. Exit status 0 every
// check passed, 1 one failed, 2 a bad command line.
#include "TvekHostCrash.h"
#include "TvekHostReport.h"
#include "TvekHostScript.h"
#include "TvekHostSession.h"
#include "TvekValidate.h"
#include "TvekValidateAlloc.h"

#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKPlugin.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tvek_validate;

namespace {

// Printed on stdout with status 0 for --help, and on stderr behind the error line by BadUsage. The
// options --child, --sim, --plugin-path and --result-fd are read by ReadOptions but not listed
// here, because RunInChild passes them to the copy of this program it starts.
const char kUsage[] =
    "usage: tvek-validate <plugin.tvk | folder plugin> [--strictness 1..5] [--seed N]\n"
    "                     [--frames N] [--cycles N] [--report FILE.json] [--trace FILE]\n"
    "                     [--filter NAME[,NAME]...] [--in-process] [--peers FOLDER]\n"
    "                     [--timeout SECONDS] [--verbose]\n"
    "       tvek-validate --list\n"
    "  <plugin>      a .tvk file, or a folder plugin (FOLDER/lin_x64/FOLDER.tvk); one in\n"
    "                an aircraft's plugins folder (beside the .acf) is an aircraft plugin,\n"
    "                one in Custom Scenery/PACKAGE/plugins a scenery plugin\n"
    "  --strictness  the checks of that level and below (default 5; --list shows them)\n"
    "  --seed        the input, notifications and picks of every check (default: random);\n"
    "                each failure line gives the seed that reproduces it\n"
    "  --frames      frames each check runs (default 60)\n"
    "  --cycles      unload and load cycles of load-cycles (default 100)\n"
    "  --report      writes the checks and their failures as JSON\n"
    "  --trace       writes every call between the library and the plugins, nested\n"
    "  --filter      runs these checks only, whatever their level\n"
    "  --in-process  runs the checks in this process, one after the other (for a\n"
    "                debugger): a crash ends the run\n"
    "  --peers       the example plugins, put beside the plugin at levels 4 and 5\n"
    "  --timeout     seconds a check may take before it counts as hung (default 300)\n"
    "  --verbose     shows what each check's host printed\n"
    "exit status: 0 every check passed (or did not apply), 1 a check failed, 2 a bad\n"
    "command line\n";

// Returns the exit status as well as printing, so a caller can leave with one statement, return
// BadUsage(...). Validate uses it too, for a target that cannot be read and for a scratch folder
// that cannot be made.
int BadUsage(const std::string& what) {
    std::fprintf(stderr, "tvek-validate: %s\n%s", what.c_str(), kUsage);
    return kExitBadUsage;
}

// What only a check's child process is told.
struct ChildArguments {
    std::string check, sim, pluginPath;
    int resultFd = -1;
};

struct Options {
    Settings settings;
    std::string plugin;
    // A flag of its own, since 0 is a seed the user may ask for and so cannot stand for "not
    // given". Validate picks a random seed when this is false.
    bool seedGiven = false;
    ChildArguments child;
};

// -1 done (go on), else the exit status.
int ReadOptions(int argc, char** argv, Options& options) {
    Settings& s = options.settings;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the word after the option and moves i onto it, so the loop does not read it again
        // as an argument. At the end of the command line it gives nullopt and leaves i alone.
        const auto value = [&]() -> std::optional<std::string> {
            if (i + 1 == argc) return std::nullopt;
            return std::string(argv[++i]);
        };
        // Reads the option's value into the given variable and returns -1, or prints the usage and
        // returns status 2. A missing value and an unreadable or out-of-range number give the same
        // message, and the variable then keeps what it had.
        const auto number = [&](const char* what, int low, int high, int& into) {
            const auto text = value();
            const auto read = text ? tvek_tool::ReadNumber(*text, low, high) : std::nullopt;
            if (!read)
                return BadUsage(arg + " needs " + what + " from " + std::to_string(low) + " to " +
                                std::to_string(high));
            into = *read;
            return -1;
        };
        // Stays -1 for options that cannot fail here or that return by themselves. The options
        // read through number() put their outcome in it, and the test at the end of the loop body
        // leaves on 0 or more.
        int done = -1;
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return kExitPassed;
        } else if (arg == "--list") {
            s.list = true;
        } else if (arg == "--strictness") {
            done = number("a level", 1, 5, s.strictness);
        } else if (arg == "--seed") {
            int seed = 0;
            // The upper bound is the largest 31-bit value, the same range to which Validate masks
            // its random seed. A seed printed in a failure line can therefore be given back here.
            done = number("a number", 0, 2147483647, seed);
            s.seed = static_cast<unsigned>(seed);
            options.seedGiven = true;
        } else if (arg == "--frames") {
            done = number("a number of frames", 1, 100000, s.frames);
        } else if (arg == "--cycles") {
            done = number("a number of cycles", 1, 100000, s.cycles);
        } else if (arg == "--timeout") {
            done = number("seconds", 1, 86400, s.timeoutSeconds);
        } else if (arg == "--report" || arg == "--trace" || arg == "--peers") {
            // The trace and peers paths are made absolute, so they still hold if the working
            // directory changes; the report path is kept as it was given.
            const auto file = value();
            if (!file) return BadUsage(arg + " needs a " + (arg == "--peers" ? "folder" : "file"));
            (arg == "--report" ? s.report : arg == "--trace" ? s.trace : s.peers) =
                arg == "--report" ? *file : fs::absolute(*file).string();
        } else if (arg == "--filter") {
            const auto names = value();
            if (!names) return BadUsage("--filter needs check names");
            std::istringstream list(*names);
            // Names are looked up at once, so a misspelt check is a bad command line and not a run
            // with nothing in it. A second --filter adds to the list. The order of the names has
            // no effect, because Validate walks kChecks and asks whether each check is listed.
            for (std::string name; std::getline(list, name, ',');) {
                if (!CheckNamed(name)) return BadUsage("no check " + name + " (--list shows them)");
                s.filter.push_back(name);
            }
        } else if (arg == "--in-process") {
            s.inProcess = true;
        } else if (arg == "--verbose") {
            s.verbose = true;
        } else if (arg == "--child" || arg == "--sim" || arg == "--plugin-path") {
            const auto text = value();
            if (!text) return BadUsage(arg + " needs a value");
            (arg == "--child" ? options.child.check : arg == "--sim" ? options.child.sim
                                                                     : options.child.pluginPath) = *text;
        } else if (arg == "--result-fd") {
            // Starts at 3 because 0, 1 and 2 are the standard streams, which RunInChild points at
            // the output pipe or leaves as they are.
            done = number("a descriptor", 3, 1 << 20, options.child.resultFd);
        } else if (arg.starts_with("--")) {
            return BadUsage("no option " + arg);
        } else {
            // Only words that begin with two dashes are refused as unknown options. A word with a
            // single dash other than -h lands here and is taken for the plugin's path.
            positional.push_back(arg);
        }
        if (done >= 0) return done;
    }
    // Comes before the plugin is asked for, so that --list works without one.
    if (s.list) return -1;
    if (positional.empty()) return BadUsage("no plugin given");
    if (positional.size() > 1) return BadUsage("too many arguments: " + positional[1]);
    options.plugin = positional[0];
    return -1;
}

// ---- The plugin and its simulator folders ---------------------------------------------

bool HasFile(const fs::path& folder, const std::string& extension, std::string& found) {
    // An unreadable or absent folder leaves the error code set and the list empty, which counts as
    // not found. With several matches the first by name is taken, because directory order is
    // unspecified and the choice would otherwise vary between machines.
    std::error_code error;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder, error))
        if (entry.is_regular_file() && entry.path().extension() == extension)
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    if (names.empty()) return false;
    found = names[0];
    return true;
}

// A loose .tvk, or a folder plugin; an aircraft's or a scenery package's
// folder plugins are told by where they are.
std::optional<std::string> ReadTarget(const std::string& given, Target& target) {
    std::error_code error;
    fs::path path = fs::absolute(given, error).lexically_normal();
    // A trailing slash leaves the last component empty: for "plugins/Foo/" the parent path is
    // "plugins/Foo", whose file name is the plugin's name again.
    if (path.filename().empty()) path = path.parent_path();
    if (fs::is_regular_file(path)) {
        if (path.extension() != ".tvk") return given + " is not a plugin: its name must end with .tvk";
        const fs::path folder = path.parent_path().parent_path();
        // Naming the inner file is the same as naming the folder: /x/Foo/lin_x64/Foo.tvk becomes
        // /x/Foo. With /x/Foo/lin_x64/Bar.tvk the names differ, so Bar.tvk stays a loose plugin.
        if (path.parent_path().filename() == "lin_x64" && folder.filename() == path.stem())
            path = folder;  // the folder plugin it belongs to
    } else if (!fs::is_directory(path)) {
        return given + " is neither a plugin file nor a folder plugin";
    }
    target.name = path.stem().string();
    target.folderPlugin = fs::is_directory(path);
    if (target.folderPlugin) {
        // The whole folder name replaces the stem, which would cut a folder called "my.plugin"
        // down to "my" and make the lookup of lin_x64/my.plugin.tvk miss.
        target.name = path.filename().string();
        if (!fs::is_regular_file(path / "lin_x64" / (target.name + ".tvk")))
            return given + " is not a folder plugin: it has no lin_x64/" + target.name + ".tvk";
        // The folder that holds "plugins": for /s/Jet/plugins/Foo it is /s/Jet. The search for an
        // .acf comes first, so an aircraft kept inside Custom Scenery still counts as an aircraft.
        // A folder plugin that fits neither case keeps the target's default kind.
        const fs::path home = path.parent_path().parent_path();
        if (path.parent_path().filename() == "plugins") {
            if (HasFile(home, ".acf", target.acf)) {
                target.kind = Target::kAircraft;
                target.home = home.string();
            } else if (home.parent_path().filename() == "Custom Scenery") {
                target.kind = Target::kScenery;
                target.home = home.string();
            }
        }
    }
    target.source = path.string();
    return std::nullopt;
}

// Copies the plugin where it belongs, with the example plugins beside it for
// the checks that want peers; returns the plugin's .tvk as the library will
// name it.
std::string PlaceSim(const Target& target, const Settings& settings, const Check& check,
                     const fs::path& sim) {
    // Made for every kind of plugin, because the example plugins go here even when the one being
    // checked belongs to an aircraft or a scenery package.
    const fs::path plugins = sim / "Resources" / "plugins";
    fs::create_directories(plugins);
    if (check.peers && !settings.peers.empty()) {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(settings.peers, error)) {
            const std::string name = entry.path().filename().string();
            // Leaves out an example with the plugin's own name, as a folder or as a loose file.
            // Otherwise a copy of the same plugin would stand beside the one under test, or be in
            // the way when that one is copied into the same folder.
            if (name == target.name || name == target.name + ".tvk") continue;
            fs::copy(entry.path(), plugins / name, fs::copy_options::recursive, error);
        }
    }
    fs::path into = plugins;
    if (target.kind != Target::kMain) {
        const fs::path home = sim / target.HomeInSim();
        into = home / "plugins";
        fs::create_directories(into);
        // Of the aircraft itself only the .acf is copied; the plugin's folder follows below.
        // Nothing else from the aircraft's folder reaches the simulator folder.
        if (target.kind == Target::kAircraft) fs::copy_file(fs::path(target.home) / target.acf, home / target.acf);
    }
    if (!target.folderPlugin) {
        fs::copy_file(target.source, into / (target.name + ".tvk"));
        return (into / (target.name + ".tvk")).string();
    }
    fs::copy(target.source, into / target.name, fs::copy_options::recursive);
    return (into / target.name / "lin_x64" / (target.name + ".tvk")).string();
}

// Installed, the example plugins are in share/TVEK/examples/plugins beside
// bin/; in the build tree, in its simulator folder.
std::string FindPeers() {
    std::error_code error;
    // Goes by where the running program is, not by the working directory: /opt/t/bin/tvek-validate
    // leads to /opt/t/share/TVEK/examples/plugins. An empty result is allowed, and Validate then
    // says that nothing stands beside the plugin.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    const fs::path installed = self.parent_path().parent_path() / "share" / "TVEK" / "examples" / "plugins";
    if (!error && fs::is_directory(installed)) return installed.string();
    if (fs::is_directory(TVEK_BUILD_EXAMPLES_DIR)) return TVEK_BUILD_EXAMPLES_DIR;
    return {};
}

// The trace module beside the allocation watch, installed or in the build tree.
std::string TraceModule() {
    // dladdr tells which loaded file holds the watch function, and the trace module is looked for
    // in that file's folder. Gives an empty string when the address cannot be resolved or no such
    // file is there.
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&TvekAllocWatchInterposed), &info) || !info.dli_fname) return {};
    const fs::path module = fs::path(info.dli_fname).parent_path() / TVEK_TRACE_MODULE;
    return fs::is_regular_file(module) ? module.string() : std::string();
}

// Searches the whole process for a symbol of the runtime, so it is true whether the runtime was
// linked in or came through LD_PRELOAD. RunInChild uses it to decide on the preload, and
// RunAsChild to see that the preload took effect.
bool UnderAddressSanitizer() { return dlsym(RTLD_DEFAULT, "__asan_init") != nullptr; }

// ---- A check's run in a child process ------------------------------------------------------

int gResultFd = -1;
std::string gCheck;
unsigned gSeed = 0;

// One line a record: "F", kind, frame, plugin, reason; or "S", why. Texts
// lose their tabs and line ends.
std::string Clean(std::string text) {
    // Tabs separate the fields of a record and line ends separate records, so one left inside a
    // reason would change the field count and ReadRecord would drop the record.
    std::replace_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }, ' ');
    return text;
}

void WriteAll(int fd, const std::string& text) {
    // write may take just a part of the text, so the loop goes on from where it stopped. An error
    // ends it without a report.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

// Sends a record the moment a check reports it and keeps nothing in memory, so what was found
// before a crash has already reached the parent.
class PipeResults : public Results {
public:
    explicit PipeResults(int fd) : fd_(fd) {}
    void Fail(const Failure& f) override {
        WriteAll(fd_, "F\t" + std::to_string(f.kind) + "\t" + std::to_string(f.frame) + "\t" +
                          Clean(f.plugin) + "\t" + Clean(f.reason) + "\n");
    }
    void Skip(const std::string& why) override { WriteAll(fd_, "S\t" + Clean(why) + "\n"); }

private:
    int fd_;
};

// Collects the results of a check run in this process, where RunHere can read them directly. They
// are lost if the check crashes; Die then prints the crash's own line.
class ListResults : public Results {
public:
    void Fail(const Failure& f) override { failures.push_back(f); }
    void Skip(const std::string& why) override { skipped = why; }
    std::vector<Failure> failures;
    std::string skipped;
};

// A crash, a hang or AddressSanitizer's finding: the failure, then the end
// of the process. In a signal handler: no allocation.
[[noreturn]] void Die(const char* what, int plugin, int kind, int frame) {
    tvek_tool::SignalSafeLine line;
    // The fields stand in the order ReadRecord expects, kind and frame before plugin and reason,
    // because the parent parses this line just as it does those of PipeResults.
    if (gResultFd >= 0) {
        line.Add("F\t");
        line.Add(static_cast<long>(kind));
        line.Add("\t");
        line.Add(static_cast<long>(frame));
        line.Add("\t");
        line.AddPluginName(plugin);
        line.Add("\t");
        line.Add(what);
        line.Write(gResultFd);
    } else {
        // In-process: the failure line itself.
        line.Add("tvek-validate: FAIL ");
        line.Add(gCheck.c_str());
        line.Add(": ");
        line.AddPluginName(plugin);
        line.Add(": ");
        line.Add(what);
        line.Add(", ");
        line.AddCallKind(kind);
        line.Add(", frame ");
        line.Add(static_cast<long>(frame));
        line.Add("; seed ");
        line.Add(static_cast<long>(gSeed));
        line.Write(STDOUT_FILENO);
    }
    ::_exit(gResultFd >= 0 ? tvek_tool::kExitCrashed : kExitFailed);
}

void OnCrash(const tvek_tool::Crash& crash) {
    // The text is put together in a local SignalSafeLine, since this runs in a signal handler and
    // a std::string could allocate. Die takes a C string, hence the terminator set by hand.
    tvek_tool::SignalSafeLine what;
    what.Add("crashed: ");
    what.Add(crash.what);
    what.text[what.length] = '\0';
    Die(what.text, crash.plugin, crash.kind, crash.frame);
}

int gTimeoutSeconds = 0;

void OnTimeout(int) {
    tvek_tool::SignalSafeLine what;
    what.Add("did not finish within ");
    what.Add(static_cast<long>(gTimeoutSeconds));
    what.Add(" s");
    what.text[what.length] = '\0';
    // Asks the library which callback is running now, so that a hang is charged to the plugin and
    // the kind of call it hangs in.
    TVEKPluginID plugin = 0;
    const int kind = TVEKDiagnosticsCurrentCall(&plugin);
    Die(what.text, plugin, kind, *tvek_tool::CurrentFrame());
}

// Has just a fixed text to give, as the details are in what AddressSanitizer prints. RunInChild
// looks for exactly this reason and puts the summary from the output in its place, so the two
// strings must stay the same.
void OnSanitizerDeath() {
    TVEKPluginID plugin = 0;
    const int kind = TVEKDiagnosticsCurrentCall(&plugin);
    Die("AddressSanitizer found an error", plugin, kind, *tvek_tool::CurrentFrame());
}

// What every check's process does first: the crash line, the watchdog, and
// AddressSanitizer's death callback when it runs.
void PrepareProcess(const Settings& settings) {
    // Hands over the address of the frame counter, not its value, so the handler can read the
    // frame reached at the time of the crash.
    tvek_tool::InstallCrashReport(tvek_tool::CurrentFrame(), &OnCrash);
    // Set before the alarm is armed, because OnTimeout reads it for its message.
    gTimeoutSeconds = settings.timeoutSeconds;
    signal(SIGALRM, &OnTimeout);
    alarm(static_cast<unsigned>(settings.timeoutSeconds));
    using SetDeathCallback = void (*)(void (*)());
    if (auto set = reinterpret_cast<SetDeathCallback>(dlsym(RTLD_DEFAULT, "__sanitizer_set_death_callback")))
        set(&OnSanitizerDeath);
    // The trace module borrows these from the program's own bindings.
    TVEKDiagnosticsCurrentCall(nullptr);
    TVEKDiagnosticsCallName(TVEK_CALL_NONE);
}

int RunAsChild(const Options& options) {
    const Check* check = CheckNamed(options.child.check);
    Target target;
    // The child works out the target again from the same argument. If that fails here, status 2
    // goes to the parent, which counts it as a failure of the check and not as a pass.
    if (!check || ReadTarget(options.plugin, target)) return kExitBadUsage;
    gResultFd = options.child.resultFd;
    PrepareProcess(options.settings);
    PipeResults results(gResultFd);
    // The parent asked for the runtime through LD_PRELOAD, but the loader goes on without a
    // library it cannot preload. Without this test the check would run unwatched and pass without
    // having looked.
    if (check->underAsan && !UnderAddressSanitizer()) {
        results.Skip("AddressSanitizer did not start in the check's process");
        return kExitPassed;
    }
    CheckRun run{options.settings, target, options.child.sim, options.child.pluginPath, results};
    RunCheck(*check, run);
    // Passed even when the check failed: failures go through the pipe, and this status just says
    // that the process reached its end.
    return kExitPassed;
}

// ---- The parent --------------------------------------------------------------------------

struct Outcome {
    // No failures and no reason for skipping means the check passed. When both are set the failure
    // wins, in the printed verdict, the report and the counts alike.
    std::vector<Failure> failures;
    std::string skipped;  // why it did not apply
    std::string output;   // what its host printed
    double seconds = 0.0;
};

// A record line of the child's result pipe.
void ReadRecord(const std::string& line, Outcome& outcome) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    // The tag and the number of fields must both fit, or the line is ignored. The order changes on
    // the way: "F, 3, 12, Foo, bad call" becomes the reason "bad call", plugin Foo, kind 3, frame
    // 12.
    if (fields.size() == 2 && fields[0] == "S") outcome.skipped = fields[1];
    if (fields.size() == 5 && fields[0] == "F")
        outcome.failures.push_back({fields[4], fields[3], std::atoi(fields[1].c_str()),
                                    std::atoi(fields[2].c_str())});
}

// "SUMMARY: AddressSanitizer: KIND PLACE in FUNCTION": the kind and the function.
std::string AddressSanitizerSummary(const std::string& output) {
    const std::string marker = "SUMMARY: AddressSanitizer: ";
    const size_t at = output.find(marker);
    if (at == std::string::npos) return {};
    // For "SUMMARY: AddressSanitizer: heap-use-after-free a.cpp:12 in Draw" the rest of the line
    // runs from the kind to Draw, and the result is "AddressSanitizer: heap-use-after-free (in
    // Draw)". Without an " in " part the kind stands alone.
    const std::string line = output.substr(at + marker.size(),
                                           output.find('\n', at) - at - marker.size());
    const size_t in = line.rfind(" in ");
    return "AddressSanitizer: " + line.substr(0, line.find(' ')) +
           (in == std::string::npos ? "" : " (in " + line.substr(in + 4) + ")");
}

Outcome RunInChild(const Options& options, const Check& check, const std::string& sim,
                   const std::string& pluginPath) {
    Outcome outcome;
    // What a failure of the process itself names: the plugin's file.
    const std::string file = fs::path(pluginPath).filename().string();
    int output[2], results[2];
    // The two pipes differ on purpose. The output pipe closes on exec, as the child keeps it
    // through the copies on stdout and stderr. The result pipe has to stay open across exec,
    // because the new program writes to it by the number given in --result-fd.
    if (pipe2(output, O_CLOEXEC) != 0 || pipe(results) != 0) {
        outcome.failures.push_back({"cannot make the check's pipes", file, 0, 0});
        return outcome;
    }
    const Settings& s = options.settings;
    // The whole command line is spelled out, with the seed already chosen, so the child runs with
    // the same numbers as the parent. Options that concern the parent alone, such as --report,
    // --filter and --peers, are not passed on.
    std::vector<std::string> args = {"tvek-validate", options.plugin,
                                     "--strictness", std::to_string(s.strictness),
                                     "--seed", std::to_string(s.seed),
                                     "--frames", std::to_string(s.frames),
                                     "--cycles", std::to_string(s.cycles),
                                     "--timeout", std::to_string(s.timeoutSeconds),
                                     "--child", check.name,
                                     "--sim", sim,
                                     "--plugin-path", pluginPath,
                                     "--result-fd", std::to_string(results[1])};
    if (!s.trace.empty()) args.insert(args.end(), {"--trace", s.trace});
    const pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        dup2(output[1], STDERR_FILENO);
        close(results[0]);
        if (check.underAsan && !UnderAddressSanitizer()) {
            setenv("LD_PRELOAD", TVEK_ASAN_RUNTIME, 1);
            // Plugins' static objects that live until the end are not leaks
            // of theirs; the death callback writes the failure.
            setenv("ASAN_OPTIONS", "detect_leaks=0:halt_on_error=1:allow_user_segv_handler=1", 1);
        }
        if (!s.trace.empty()) {
            // The loader reads LD_AUDIT, like LD_PRELOAD above, when a program starts. Both must
            // therefore be in the environment before execv and would do nothing if set later.
            setenv("LD_AUDIT", TraceModule().c_str(), 1);
            setenv("TVEK_VALIDATE_TRACE", s.trace.c_str(), 1);
        }
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv("/proc/self/exe", argv.data());
        // Reached only if execv failed. _exit leaves out the parent's exit handlers and buffered
        // output, which this forked copy also holds; the parent reports status 127 as a failure.
        _exit(127);
    }
    // The parent must give up its own write ends. A pipe reports its end when the last writer is
    // gone, so with these open the loop below would wait until the deadline after every check.
    close(output[1]);
    close(results[1]);
    std::string records;
    // Ten seconds more than the child's own alarm, so that OnTimeout can normally report first,
    // with plugin, callback and frame. The kill below is for a child that no longer gets that far,
    // and it can name just the plugin's file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(s.timeoutSeconds + 10);
    pollfd fds[2] = {{output[0], POLLIN, 0}, {results[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            kill(child, SIGKILL);
            outcome.failures.push_back({"killed after " + std::to_string(s.timeoutSeconds + 10) + " s",
                                        file, 0, 0});
            break;
        }
        // The wait fits an int: the longest timeout, 86400 s plus 10, is 86,410,000 ms. A failed
        // call, for instance one interrupted by a signal, goes round again and works out the time
        // left afresh.
        if (poll(fds, 2, static_cast<int>(left.count())) < 0) continue;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p.fd);
                // poll skips negative descriptors, so a finished pipe no longer wakes the loop
                // while the other is still being read. Both are drained together because a child
                // blocked on a full pipe could not finish.
                p.fd = -1;
                --open;
                continue;
            }
            (p.fd == output[0] ? outcome.output : records).append(buffer, static_cast<size_t>(n));
        }
    }
    for (pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
    int status = 0;
    // Comes after the pipes are closed, and also after a kill, so the child is reaped and its
    // status is known before the verdict.
    waitpid(child, &status, 0);
    std::istringstream lines(records);
    for (std::string line; std::getline(lines, line);) ReadRecord(line, outcome);
    const std::string summary = AddressSanitizerSummary(outcome.output);
    if (!summary.empty())
        for (Failure& f : outcome.failures)
            if (f.reason == "AddressSanitizer found an error") f.reason = summary;
    // These are the two expected ends: the check ran through, or Die left after writing its
    // record. If the process ended differently and no failure came through the pipe, one is made
    // up from the status, so that a plugin that calls exit(3) fails the check with "its process
    // ended with status 3".
    const bool ended = WIFEXITED(status) && (WEXITSTATUS(status) == kExitPassed ||
                                             WEXITSTATUS(status) == tvek_tool::kExitCrashed);
    if (outcome.failures.empty() && !ended) {
        outcome.failures.push_back(
            {!summary.empty()          ? summary
             : WIFSIGNALED(status)     ? "its process ended by signal " + std::to_string(WTERMSIG(status))
                                       : "its process ended with status " + std::to_string(WEXITSTATUS(status)),
             file, 0, 0});
    }
    return outcome;
}

Outcome RunHere(const Options& options, const Check& check, const Target& target,
                const std::string& sim, const std::string& pluginPath) {
    Outcome outcome;
    if (check.underAsan && !UnderAddressSanitizer()) {
        outcome.skipped = "AddressSanitizer runs in a check's own process only: leave out --in-process";
        return outcome;
    }
    // Die names the check from this variable when there is no result pipe, so it must be set
    // before the check starts.
    gCheck = check.name;
    // A new alarm replaces the one still pending from PrepareProcess or the check before, which
    // gives every check that runs here its full time.
    alarm(static_cast<unsigned>(options.settings.timeoutSeconds));
    ListResults results;
    CheckRun run{options.settings, target, sim, pluginPath, results};
    RunCheck(check, run);
    outcome.failures = results.failures;
    outcome.skipped = results.skipped;
    return outcome;
}

// Points at the entry of kChecks that Validate is walking and does not copy it, so that table must
// outlive the results.
struct CheckResult {
    const Check* check;
    Outcome outcome;
};

bool WriteReport(const std::string& file, const Options& options, const Target& target,
                 const std::vector<CheckResult>& results, int status) {
    using tvek_tool::JsonText;
    // Indexed by target.kind, so the order must follow that enumeration; the list of kinds in
    // Validate depends on it in the same way.
    static const char* const kKinds[] = {"main", "aircraft", "scenery"};
    std::ostringstream out;
    out << "{\n  \"plugin\": " << JsonText(target.source) << ", \"kind\": \"" << kKinds[target.kind]
        << "\",\n  \"strictness\": " << options.settings.strictness << ", \"seed\": " << options.settings.seed
        << ", \"frames\": " << options.settings.frames << ", \"cycles\": " << options.settings.cycles
        << ", \"status\": " << status << ",\n  \"checks\": [";
    for (size_t i = 0; i < results.size(); ++i) {
        const CheckResult& r = results[i];
        const char* result = !r.outcome.failures.empty() ? "failed" : !r.outcome.skipped.empty() ? "skipped" : "passed";
        out << (i ? "," : "") << "\n    {\"name\": \"" << r.check->name << "\", \"level\": " << r.check->level
            << ", \"result\": \"" << result << "\", \"skipped\": " << JsonText(r.outcome.skipped)
            << ", \"seconds\": " << r.outcome.seconds << ", \"failures\": [";
        for (size_t f = 0; f < r.outcome.failures.size(); ++f) {
            const Failure& failure = r.outcome.failures[f];
            out << (f ? ", " : "") << "\n      {\"plugin\": " << JsonText(failure.plugin)
                << ", \"reason\": " << JsonText(failure.reason) << ", \"kind\": "
                << JsonText(TVEKDiagnosticsCallName(failure.kind)) << ", \"frame\": " << failure.frame
                << ", \"line\": " << JsonText(FailureLine(r.check->name, failure, options.settings.seed))
                << "}";
        }
        out << "]}";
    }
    out << "\n  ]\n}\n";
    return tvek_tool::WriteFile(file, out.str());
}

int ListChecks() {
    std::printf("tvek-validate: the checks, by the strictness that adds them:\n");
    for (const Check& check : kChecks)
        std::printf("  %-12s level %d  %s%s\n", check.name, check.level, check.what,
                    check.peers ? " (beside the example plugins)" : "");
    return kExitPassed;
}

int Validate(Options& options) {
    Settings& s = options.settings;
    Target target;
    if (auto error = ReadTarget(options.plugin, target)) return BadUsage(*error);
    // Masked to 31 bits, the range --seed accepts. This comes before anything uses the seed, since
    // the children, the trace, the failure lines and the report must all show the same number.
    if (!options.seedGiven) s.seed = std::random_device{}() & 0x7fffffff;
    if (s.peers.empty()) s.peers = FindPeers();
    gSeed = s.seed;
    // Done once for all the checks of an in-process run; otherwise every child does it for itself
    // in RunAsChild.
    if (s.inProcess) PrepareProcess(s);
    if (!s.trace.empty()) tvek_tool::WriteFile(s.trace, "");

    char scratch[] = "/tmp/tvek-validate.XXXXXX";
    if (!mkdtemp(scratch)) return BadUsage("cannot make a folder in /tmp");
    static const char* const kKinds[] = {"", " (an aircraft plugin)", " (a scenery plugin)"};
    std::printf("tvek-validate: %s%s, strictness %d, seed %u, %d frames a check\n",
                target.source.c_str(), kKinds[target.kind], s.strictness, s.seed, s.frames);
    std::printf("tvek-validate: beside it at levels 4 and 5: %s\n",
                s.peers.empty() ? "nothing (no example plugins found; --peers names a folder)"
                                : ("the plugins of " + s.peers).c_str());
    std::vector<CheckResult> results;
    int failed = 0, skipped = 0;
    for (const Check& check : kChecks) {
        // A filter replaces the level test altogether: "--strictness 1 --filter X" runs X even if
        // it is a level 5 check.
        const bool chosen = s.filter.empty()
                                ? check.level <= s.strictness
                                : std::find(s.filter.begin(), s.filter.end(), check.name) != s.filter.end();
        if (!chosen) continue;
        CheckResult result{&check, {}};
        Outcome& outcome = result.outcome;
        const auto start = std::chrono::steady_clock::now();
        // notFor may be null, for a check that suits all plugins; otherwise it returns the reason
        // for skipping, or null to run. This and the test for the runtime come before PlaceSim, so
        // a skipped check costs no copying.
        if (const char* why = check.notFor ? check.notFor(target) : nullptr) {
            outcome.skipped = why;
        } else if (check.underAsan && !s.inProcess && !UnderAddressSanitizer() &&
                   !fs::is_regular_file(TVEK_ASAN_RUNTIME)) {
            outcome.skipped = std::string("no AddressSanitizer runtime (") + TVEK_ASAN_RUNTIME + ")";
        } else {
            // A folder named after the check, so that files left behind by one check cannot
            // influence the next.
            const fs::path sim = fs::path(scratch) / check.name;
            const std::string pluginPath = PlaceSim(target, s, check, sim);
            if (!s.trace.empty())
                tvek_tool::WriteFile(s.trace, "== check " + std::string(check.name) + ", seed " +
                                                  std::to_string(s.seed) + "\n", true);
            outcome = s.inProcess ? RunHere(options, check, target, sim.string() + "/", pluginPath)
                                  : RunInChild(options, check, sim.string() + "/", pluginPath);
        }
        // Counts from before PlaceSim, so the seconds in the report include copying the plugin and
        // the examples.
        outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (s.verbose && !outcome.output.empty()) std::printf("%s", outcome.output.c_str());
        for (const Failure& f : outcome.failures) std::printf("%s\n", FailureLine(check.name, f, s.seed).c_str());
        const char* verdict = !outcome.failures.empty() ? "failed" : !outcome.skipped.empty() ? "skipped" : "passed";
        std::printf("tvek-validate: %s (level %d): %s%s%s\n", check.name, check.level, verdict,
                    outcome.failures.empty() && !outcome.skipped.empty() ? ": " : "",
                    outcome.failures.empty() ? outcome.skipped.c_str() : "");
        failed += !outcome.failures.empty();
        // Leaves out a check that also failed, so no check is counted twice and the number passed
        // can be had by subtraction: 12 results with 2 failed and 3 skipped leave 7.
        skipped += outcome.failures.empty() && !outcome.skipped.empty();
        results.push_back(std::move(result));
    }
    std::error_code error;
    fs::remove_all(scratch, error);
    const int status = failed ? kExitFailed : kExitPassed;
    if (!s.report.empty() && !WriteReport(s.report, options, target, results, status))
        std::printf("tvek-validate: cannot write %s\n", s.report.c_str());
    std::printf("tvek-validate: %d passed, %d failed, %d skipped; exit status %d\n",
                static_cast<int>(results.size()) - failed - skipped, failed, skipped, status);
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the first output. Die ends the process with _exit, which drops what stdio
    // still holds, and writes its line straight to the descriptor; with line buffering the
    // finished lines are already out and stay in order even when stdout is a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (const int done = ReadOptions(argc, argv, options); done >= 0) return done;
    if (options.settings.list) return ListChecks();
    // Tested before the trace below, because a child got its audit variables from RunInChild and
    // must not start itself again.
    if (!options.child.check.empty()) return RunAsChild(options);
    // A trace of the checks run here needs the audit module from the start.
    if (options.settings.inProcess && !options.settings.trace.empty() && !getenv("TVEK_VALIDATE_TRACE")) {
        // The variables take effect in a new program image, so the program replaces itself with
        // the same arguments. On the second pass TVEK_VALIDATE_TRACE is set and the condition
        // above is false, which keeps this from repeating for ever. If execv fails, the run goes
        // on in the present process.
        const std::string module = TraceModule();
        setenv("LD_AUDIT", module.c_str(), 1);
        setenv("TVEK_VALIDATE_TRACE", options.settings.trace.c_str(), 1);
        execv("/proc/self/exe", argv);
    }
    return Validate(options);
}
