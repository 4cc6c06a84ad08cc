// What became of each plugin, as the host can tell it: from the library's
// loading lines in the host log, from asking which plugins are enabled, from
// the slot calls made while each plugin was current, and from the library's
// diagnostics (what each has registered, what it left for the cleanup at its
// unload, the misuse reports). The verdict, the report and the validator's
// checks read it.
#pragma once

#include "TVEKStandInHost.h"

#include <TVEK/TVEKDiagnostics.h>

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tvek_tool {

using RegistrationCounts = std::array<int, TVEK_REG_KIND_COUNT>;

struct PluginEntry {
    std::string path;  // the key: ids change across reloads
    std::string name, signature;
    enum Status { kLoaded, kRefused, kFailed } status = kLoaded;
    std::string reason;         // why refused or failed; "did not enable" for a loaded one
    int frame = 0;              // when it was last loaded, refused, failed or did not enable
    bool enableChecked = false;
    bool enabledAtEnd = false;
    // By kind name: what it had registered before the shutdown, and what it
    // left for the library's cleanup, over all its unloads. Kinds with none
    // are left out.
    std::map<std::string, int> registered;
    std::map<std::string, int> leftovers;
    std::vector<std::string> commands;      // names of the commands it created
    std::vector<std::string> menus;         // names of the menus it created
    std::vector<std::string> log;           // the lines it wrote while current
    std::vector<std::string> reports;       // the misuse reports made about it
    std::string partialLog;
};

// One unload at which the plugin still had something registered.
struct Leftover {
    std::string path;
    RegistrationCounts counts;
    int frame;
};

// A misuse report, with the plugin that was current (path empty: none).
struct MisuseReport {
    std::string path;
    int report;  // TVEK_REPORT_...
    std::string text;
    int kind;    // the call in progress, TVEK_CALL_...
    int frame;
};

// "flight loop (1), window (2)": the kinds with a count.
std::string DescribeCounts(const RegistrationCounts& counts);
// "error: TEXT", "warning: TEXT", "called TEXT from another thread".
std::string DescribeReport(int report, const std::string& text);

// What TVEKGetPluginInfo tells of a plugin, in buffers of the size it fills.
struct PluginText {
    char name[256] = {}, path[256] = {}, signature[256] = {}, description[256] = {};
};
PluginText InfoOf(int plugin);

class Ledger {
public:
    // Installs the leftover and report sinks, until the ledger goes; frame is
    // read at each report.
    explicit Ledger(const volatile int* frame);
    ~Ledger();
    Ledger(const Ledger&) = delete;
    Ledger& operator=(const Ledger&) = delete;

    // Every text of slot 41, in order; whole lines are read.
    void LogText(const char* text);
    // Every slot call, to note the commands and menus the current plugin makes.
    void SlotCalled(const tvek_host::SlotCall& call);
    // After anything that may have loaded plugins: each newly loaded one is
    // asked whether it is enabled, once. Also takes in the reports that
    // arrived on other threads.
    void CheckEnabled();
    // Before shutting down: which are enabled, and what each has registered.
    void NoteEnabledAtEnd();

    std::vector<PluginEntry>& Plugins() { return plugins_; }
    const std::vector<PluginEntry>& Plugins() const { return plugins_; }
    PluginEntry* EntryOf(int plugin);  // by the plugin's id now; null for the host
    // Some plugin failed to load, was refused, or did not enable.
    bool AnyFailure() const;
    // In the order they happened.
    const std::vector<Leftover>& Leftovers() const { return leftovers_; }
    const std::vector<MisuseReport>& Reports() const { return reports_; }

private:
    void Line(const std::string& line);
    PluginEntry& Entry(const std::string& path);
    void Note(int plugin, int report, const std::string& text, int kind, int frame);
    static void OnLeftovers(TVEKPluginID plugin, const int* counts, void* refcon);
    static void OnReport(TVEKPluginID plugin, int report, const char* text, void* refcon);

    const volatile int* frame_;
    std::string line_;       // the library's line being written
    std::string lastDlError_;
    std::vector<PluginEntry> plugins_;
    std::vector<Leftover> leftovers_;
    std::vector<MisuseReport> reports_;
    // Reports from other threads wait here for the main thread: the sink
    // may not call the library there.
    struct Pending {
        int plugin, report;
        std::string text;
        int kind, frame;
    };
    std::mutex pendingLock_;
    std::vector<Pending> pending_;
};

}  // namespace tvek_tool
