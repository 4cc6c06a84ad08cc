// What became of each plugin, as the host can tell it: from the library's
// loading lines in the host log, from asking which plugins are enabled, and
// from the slot calls made while each plugin was current. The verdict and
// the report read it.
#pragma once

#include "TVEKStandInHost.h"

#include <map>
#include <string>
#include <vector>

namespace tvek_tool {

struct PluginEntry {
    std::string path;  // the key: ids change across reloads
    std::string name, signature;
    enum Status { kLoaded, kRefused, kFailed } status = kLoaded;
    std::string reason;         // why refused or failed; "did not enable" for a loaded one
    bool enableChecked = false;
    bool enabledAtEnd = false;
    // By kind, as the host saw them, over the whole run: a reload counts again.
    std::map<std::string, int> registered;
    std::vector<std::string> commands;      // names of the commands it created
    std::vector<std::string> menus;         // names of the menus it created
    std::vector<std::string> log;           // the lines it wrote while current
    std::string partialLog;
};

class Ledger {
public:
    // Every text of slot 41, in order; whole lines are read.
    void LogText(const char* text);
    // Every slot call, to count what the current plugin registers.
    void SlotCalled(const tvek_host::SlotCall& call);
    // After anything that may have loaded plugins: each newly loaded one is
    // asked whether it is enabled, once.
    void CheckEnabled();
    // Before shutting down.
    void NoteEnabledAtEnd();

    std::vector<PluginEntry>& Plugins() { return plugins_; }
    const std::vector<PluginEntry>& Plugins() const { return plugins_; }
    PluginEntry* EntryOf(int plugin);  // by the plugin's id now; null for the host
    // Some plugin failed to load, was refused, or did not enable.
    bool AnyFailure() const;

private:
    void Line(const std::string& line);
    PluginEntry& Entry(const std::string& path);

    std::string line_;       // the library's line being written
    std::string lastDlError_;
    std::vector<PluginEntry> plugins_;
};

}  // namespace tvek_tool
