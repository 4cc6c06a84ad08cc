// tvek-validate: a plugin checked the way a strict host would check it. Each
// check is a run of the stand-in host on a simulator folder made for it,
// usually in a process of its own, with watches on what the library tells
// (crashes, leftovers, misuse reports, allocations, time); every failure is
// one line. The table of checks is kChecks; RunCheck carries one out.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace tvek_validate {

constexpr int kExitPassed = 0;
constexpr int kExitFailed = 1;
constexpr int kExitBadUsage = 2;

// The plugin under test, and where it belongs in a simulator folder.
struct Target {
    enum Kind { kMain, kAircraft, kScenery } kind = kMain;
    std::string source;      // as given, absolute: a .tvk file, or a folder plugin's folder
    bool folderPlugin = false;
    std::string name;        // the folder's name, or the file's without .tvk
    // kAircraft: the aircraft's folder (the one with the .acf) and the .acf;
    // kScenery: the package's folder. Placed in a simulator folder under
    // their own names.
    std::string home;
    std::string acf;
    // Where the plugin's home goes in a simulator folder: "Aircraft/NAME",
    // "Custom Scenery/NAME"; empty for a main plugin.
    std::string HomeInSim() const;
};

struct Settings {
    int strictness = 5;
    unsigned seed = 0;
    int frames = 60;
    int cycles = 100;        // load and unload cycles of the load-cycles check
    int timeoutSeconds = 300;
    std::string report;
    std::string trace;
    std::vector<std::string> filter;  // check names; empty: by strictness
    bool list = false;
    bool inProcess = false;
    bool verbose = false;
    std::string peers;       // the example plugins' folder; empty: none found
};

// One failure, as a check's run finds it.
struct Failure {
    std::string reason;
    std::string plugin;  // "Name (signature)", or the plugin's file
    int kind;            // TVEK_CALL_...
    int frame;
};

// Where a check's run reports to: the parent's pipe, or a list in-process.
class Results {
public:
    virtual ~Results() = default;
    virtual void Fail(const Failure& failure) = 0;
    virtual void Skip(const std::string& why) = 0;
};

// What a check's run is given.
struct CheckRun {
    const Settings& settings;
    const Target& target;
    std::string sim;         // the simulator folder made for it, ending with '/'
    std::string pluginPath;  // the plugin's .tvk there, as the library names it
    Results& results;
};

struct Check {
    const char* name;
    int level;               // the strictness that adds it
    bool peers;              // the example plugins are beside the plugin
    const char* what;        // for --list
    void (*run)(const Check& check, CheckRun& run);
    // Why it does not apply to this plugin, or null.
    const char* (*notFor)(const Target& target);
    // Needs AddressSanitizer: preloaded into its process when this one has none,
    // so it is skipped in-process then.
    bool underAsan = false;
};

extern const std::vector<Check> kChecks;
const Check* CheckNamed(const std::string& name);

// Carries out a check in this process; returns when it is done (a crash
// ends the process through the crash writer the caller installed).
void RunCheck(const Check& check, CheckRun& run);

// A failure as the one line the user sees.
std::string FailureLine(const std::string& check, const Failure& failure, unsigned seed);

}  // namespace tvek_validate
