// --report FILE.json and --snapshot FRAME:FILE.svg: what the run found, for
// a program to read, and what a frame drew, for an author to look at.
#pragma once

#include "TVEKStandInHost.h"
#include "TvekHostLedger.h"
#include "TvekHostWindows.h"

#include <string>
#include <vector>

namespace tvek_tool {

struct Expectation {
    std::string where, text;
    bool passed;
    std::string actual;
};

struct RunFacts {
    int frames = 0;
    int status = 0;
    // What the assertion handler was told, with the call in progress then.
    struct FailedCheck {
        std::string text;
        int plugin, kind, frame;
    };
    std::vector<FailedCheck> failedCheckList;
    std::vector<Expectation> expectations;
};

// "loaded", "refused" or "failed": the report and tvek-host's summary say it alike.
const char* StatusName(PluginEntry::Status status);

// Both return false when the file cannot be written. The report is written
// after the shutdown, from the menus and windows as they were before it.
bool WriteReport(const std::string& file, const Ledger& ledger,
                 const std::vector<tvek_host::HostMenu>& menus,
                 const std::vector<Window>& windows, const RunFacts& facts);

// The screen the snapshot shows, in the classic windows' coordinates
// (y grows upward, 0 at the bottom).
constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;
bool WriteSnapshot(const std::string& file, int frame, const tvek_host::StandInHost& host,
                   const std::vector<Window>& windows);

// A JSON string, quotes included; and text for SVG or XML, escaped.
std::string JsonText(const std::string& text);
std::string XmlText(const std::string& text);
// Writes the whole text, or adds it at the end; false when the file cannot
// be written.
bool WriteFile(const std::string& file, const std::string& text, bool append = false);

}  // namespace tvek_tool
