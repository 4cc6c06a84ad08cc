/*
 * Builds one record per plugin path out of three sources: the library's log text, its diagnostics
 * sinks and the slot calls. Log text is cut into lines, and a line that matches a known loading
 * message sets a plugin's status, reason and frame. Misuse reports from other threads wait in a
 * queue until CheckEnabled takes them in; the other state has no lock, so the rest belongs on the
 * main thread. CheckEnabled should follow each load and NoteEnabledAtEnd come before the shutdown,
 * because both look plugins up in the running library.
 */
#include "TvekHostLedger.h"

#include <TVEK/TVEKPlugin.h>

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tvek_tool {

namespace {

// The library's loading lines: prefix, path, suffix. The reason is the
// host's short account of the line.
struct LoadLine {
    const char* prefix;
    const char* suffix;  // after the path; for a duplicate, the signature comes between
    PluginEntry::Status status;
    const char* reason;
};
// Three rows share the prefix "Failed: ", so the suffix decides between them. Both must match the
// library's text to the character, double spaces included; a line that matches no row is ignored.
constexpr LoadLine kLoadLines[] = {
    {"Failed: ", ".  (This file is missing, not a DLL or could not be loaded due to another "
                 "missing DLL.)",
     PluginEntry::kFailed, "not a loadable library"},
    {"Failed: ", ".  (This file is a loadable DLL but is missing the TvekPluginStart callback.)",
     PluginEntry::kFailed, "no TvekPluginStart entry point"},
    {"Failed: ", ". (The plugin refused to start by returning 0 from TvekPluginStart.)",
     PluginEntry::kRefused, "refused to start: TvekPluginStart returned 0"},
    {"Warning: ", ". (A version of this plugin is already loaded.)", PluginEntry::kRefused,
     "refused as a duplicate: another loaded plugin has the signature "},
};
constexpr char kLoaded[] = "Loaded: ";
constexpr char kDlError[] = "dlerror:";
constexpr char kSignature[] = " Signature: ";

// The counts by kind name, kinds with none left out.
void AddCounts(std::map<std::string, int>& into, const RegistrationCounts& counts) {
    // Adds instead of assigning, so leftovers from several unloads of one plugin sum up under the
    // same kind name.
    for (int kind = 0; kind < TVEK_REG_KIND_COUNT; ++kind)
        if (counts[kind]) into[TVEKDiagnosticsRegistrationName(kind)] += counts[kind];
}

}  // namespace

std::string DescribeCounts(const RegistrationCounts& counts) {
    std::string text;
    for (int kind = 0; kind < TVEK_REG_KIND_COUNT; ++kind)
        if (counts[kind])
            text += (text.empty() ? "" : ", ") + std::string(TVEKDiagnosticsRegistrationName(kind)) +
                    " (" + std::to_string(counts[kind]) + ")";
    return text;
}

std::string DescribeReport(int report, const std::string& text) {
    if (report == TVEK_REPORT_WRONG_THREAD) return "called " + text + " from another thread";
    return (report == TVEK_REPORT_WARNING ? "warning: \"" : "error: \"") + text + "\"";
}

PluginText InfoOf(int plugin) {
    PluginText info;
    TVEKGetPluginInfo(plugin, info.name, info.path, info.signature, info.description);
    return info;
}

// The sinks are given this object's address, and frame is read through its pointer at each event,
// so the pointed-to int must outlive the ledger.
Ledger::Ledger(const volatile int* frame) : frame_(frame) {
    TVEKDiagnosticsSetLeftoverSink(&Ledger::OnLeftovers, this);
    TVEKDiagnosticsSetReportSink(&Ledger::OnReport, this);
}

Ledger::~Ledger() {
    // Both sinks are taken out before the members go, or a later report would reach a destroyed
    // ledger through refcon.
    TVEKDiagnosticsSetReportSink(nullptr, nullptr);
    TVEKDiagnosticsSetLeftoverSink(nullptr, nullptr);
}

// Before the library's cleanup: the plugin's record is still there.
void Ledger::OnLeftovers(TVEKPluginID plugin, const int* counts, void* refcon) {
    auto& ledger = *static_cast<Ledger*>(refcon);
    RegistrationCounts left{};
    std::copy(counts, counts + TVEK_REG_KIND_COUNT, left.begin());
    // An unload that left nothing makes no record.
    if (std::none_of(left.begin(), left.end(), [](int n) { return n != 0; })) return;
    PluginEntry* entry = ledger.EntryOf(plugin);
    if (!entry) return;
    AddCounts(entry->leftovers, left);
    ledger.leftovers_.push_back({entry->path, left, *ledger.frame_});
}

void Ledger::OnReport(TVEKPluginID plugin, int report, const char* text, void* refcon) {
    auto& ledger = *static_cast<Ledger*>(refcon);
    const int kind = TVEKDiagnosticsCurrentCall(nullptr);
    if (report == TVEK_REPORT_WRONG_THREAD) {
        // The lock covers only pending_. plugins_ and reports_ have none, which is why a report
        // from another thread is queued and not passed to Note.
        const std::lock_guard<std::mutex> hold(ledger.pendingLock_);
        // Kind and frame are captured now: by the time CheckEnabled notes the report, both may
        // have changed. A null text becomes an empty one.
        ledger.pending_.push_back({plugin, report, text ? text : "", kind, *ledger.frame_});
        return;
    }
    ledger.Note(plugin, report, text ? text : "", kind, *ledger.frame_);
}

void Ledger::Note(int plugin, int report, const std::string& text, int kind, int frame) {
    // Without an entry the report still goes into reports_, with an empty path.
    PluginEntry* entry = EntryOf(plugin);
    if (entry) entry->reports.push_back(DescribeReport(report, text));
    reports_.push_back({entry ? entry->path : "", report, text, kind, frame});
}

PluginEntry& Ledger::Entry(const std::string& path) {
    for (PluginEntry& entry : plugins_)
        if (entry.path == path) return entry;
    // May move the whole vector, so a reference or pointer from an earlier Entry or EntryOf must
    // not be used after this. The new entry reads kLoaded by default until Line sets its status.
    plugins_.push_back({});
    plugins_.back().path = path;
    return plugins_.back();
}

PluginEntry* Ledger::EntryOf(int plugin) {
    if (plugin <= 0 || plugin >= TVEKCountPlugins()) return nullptr;
    return &Entry(InfoOf(plugin).path);
}

void Ledger::LogText(const char* text) {
    if (!text) return;
    // A plugin's own lines go to it as well.
    if (PluginEntry* writer = EntryOf(TVEKGetMyID())) {
        // Text may arrive in pieces. "ab" followed by "c\nd" logs the line "abc" and keeps "d"
        // until its line end comes.
        writer->partialLog += text;
        for (size_t end; (end = writer->partialLog.find('\n')) != std::string::npos;) {
            writer->log.push_back(writer->partialLog.substr(0, end));
            writer->partialLog.erase(0, end + 1);
        }
    }
    // The same text also goes through the shared line_, whoever wrote it. The tail after the last
    // line end stays there for the next call.
    for (line_ += text; !line_.empty();) {
        const size_t end = line_.find('\n');
        if (end == std::string::npos) break;
        Line(line_.substr(0, end));
        line_.erase(0, end + 1);
    }
}

void Ledger::Line(const std::string& line) {
    if (line.starts_with(kDlError)) {
        // Held until the next loading result, which either quotes it as the cause or drops it.
        lastDlError_ = line.substr(std::strlen(kDlError));
        return;
    }
    if (line.starts_with(kLoaded) && line.ends_with(").")) {
        // Searches from the end because a path may itself contain " (". "Loaded: /p/a (1).so
        // (x.y)." gives the path "/p/a (1).so" and the signature "x.y"; the 4 taken off below is "
        // (" and ").".
        const size_t open = line.rfind(" (");
        if (open == std::string::npos) return;
        PluginEntry& entry = Entry(line.substr(std::strlen(kLoaded), open - std::strlen(kLoaded)));
        entry.status = PluginEntry::kLoaded;
        entry.frame = *frame_;
        entry.signature = line.substr(open + 2, line.size() - open - 4);
        // A plugin loaded again under the same path loses its old reason, and CheckEnabled will
        // ask about it once more.
        entry.reason.clear();
        entry.enableChecked = false;
        lastDlError_.clear();
        return;
    }
    for (const LoadLine& known : kLoadLines) {
        if (!line.starts_with(known.prefix) || !line.ends_with(known.suffix)) continue;
        std::string path = line.substr(std::strlen(known.prefix),
                                       line.size() - std::strlen(known.prefix) -
                                           std::strlen(known.suffix));
        std::string reason = known.reason;
        // Both kRefused rows come here, but only the duplicate carries a signature. "/p/b.so
        // Signature: x.y" puts "x.y" into the reason and leaves "/p/b.so" as the path, which must
        // be cut before Entry uses it as the key.
        if (const size_t sig = path.find(kSignature); known.status == PluginEntry::kRefused &&
                                                      sig != std::string::npos) {
            reason += "\"" + path.substr(sig + std::strlen(kSignature)) + "\"";
            path.erase(sig);
        }
        if (known.status == PluginEntry::kFailed && !lastDlError_.empty())
            reason += " (" + lastDlError_ + ")";
        PluginEntry& entry = Entry(path);
        entry.status = known.status;
        entry.frame = *frame_;
        entry.reason = reason;
        // Dropped after a refusal too, so that it can't be blamed for a later plugin's failure.
        lastDlError_.clear();
        return;
    }
}

void Ledger::SlotCalled(const tvek_host::SlotCall& call) {
    // The menu name is what stands between the first quote and the closing one: 5, "Fly" has 8
    // characters and its first quote at 3, so 3 characters are taken from position 4.
    if (call.slot == TVEK_STANDIN_SLOT(createMenu))
        if (PluginEntry* maker = EntryOf(TVEKGetMyID()); maker && call.args.ends_with("\""))
            maker->menus.push_back(call.args.substr(call.args.find('"') + 1,
                                                    call.args.size() - call.args.find('"') - 2));
    // Slot 99 creates when its last argument is 1.
    if (call.slot == TVEK_STANDIN_SLOT(findCommand) && call.args.ends_with(", 1"))
        if (PluginEntry* maker = EntryOf(TVEKGetMyID())) {
            // The name opens the arguments and ends at the first quote followed by a comma: "a/b",
            // ... has close at 4 and yields a/b. A command asked for repeatedly is listed once.
            const size_t close = call.args.find("\", ");
            const std::string name = call.args.substr(1, close - 1);
            if (std::find(maker->commands.begin(), maker->commands.end(), name) == maker->commands.end())
                maker->commands.push_back(name);
        }
}

void Ledger::CheckEnabled() {
    std::vector<Pending> arrived;
    {
        const std::lock_guard<std::mutex> hold(pendingLock_);
        // Swapping keeps the lock short: Note calls into the library, and another thread's report
        // need not wait for that.
        arrived.swap(pending_);
    }
    for (const Pending& p : arrived) Note(p.plugin, p.report, p.text, p.kind, p.frame);
    for (PluginEntry& entry : plugins_) {
        if (entry.status != PluginEntry::kLoaded || entry.enableChecked) continue;
        // Set before asking, so each load is checked once, even when the plugin can't be found by
        // its path.
        entry.enableChecked = true;
        const int id = TVEKFindPluginByPath(entry.path.c_str());
        // The loading line carries only path and signature, so the name is learned here.
        if (id > 0) entry.name = InfoOf(id).name;
        if (id > 0 && !TVEKIsPluginEnabled(id)) {
            // Status stays kLoaded; the reason alone marks the plugin as not enabled, and
            // AnyFailure relies on that.
            entry.reason = "did not enable: TvekPluginEnable returned 0";
            entry.frame = *frame_;
        }
    }
}

void Ledger::NoteEnabledAtEnd() {
    for (PluginEntry& entry : plugins_) {
        // With -1, a plugin that isn't loaded fails both tests below and ends up not enabled, with
        // nothing registered.
        const int id = entry.status == PluginEntry::kLoaded
                           ? TVEKFindPluginByPath(entry.path.c_str())
                           : -1;
        entry.enabledAtEnd = id > 0 && TVEKIsPluginEnabled(id);
        // Cleared first because AddCounts adds; a second call would otherwise double the figures.
        entry.registered.clear();
        RegistrationCounts counts{};
        if (id > 0 && TVEKDiagnosticsCountRegistrations(id, counts.data(), TVEK_REG_KIND_COUNT))
            AddCounts(entry.registered, counts);
    }
}

bool Ledger::AnyFailure() const {
    for (const PluginEntry& entry : plugins_)
        if (entry.status != PluginEntry::kLoaded || !entry.reason.empty()) return true;
    return false;
}

}  // namespace tvek_tool
