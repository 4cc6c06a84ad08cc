// The diagnostics interface for host tools: counts of what each plugin has
// registered, what it left behind at its unload, the report sink, the call
// in progress, the main-thread check, and the windows as they stand.

#include "TVEKDiagnosticsHooks.h"
#include "TVEKFamilyHooks.h"
#include "TVEKPluginTable.h"

#include <TVEK/TVEKDiagnostics.h>

#include <pthread.h>

#include <iterator>

// Serves a host tool in two ways: it answers questions when asked, and it calls the sinks the tool
// has installed. Counts are gathered afresh from the plugin families each time, so no tally is
// kept here that could go stale. The two sinks are independent: only the report sink raises the
// flag that the thread check of the exports tests first, while leftovers are counted whenever
// their own sink is set. That check compares against a thread that has to be remembered
// beforehand.
bool gDiagnosticsListening = false;

namespace {

struct ToolState {
    TVEKDiagnosticsReport_f reportSink = nullptr;
    void* reportRefcon = nullptr;
    TVEKDiagnosticsLeftovers_f leftoverSink = nullptr;
    void* leftoverRefcon = nullptr;
    pthread_t mainThread{};
    // A pthread_t has no portable "unset" value, so this flag says whether mainThread holds a real
    // thread.
    bool mainThreadKnown = false;
};
ToolState gTools;

// Each family adds what the plugin has of its kinds.
constexpr void (*kRegistrationCounters[])(int plugin, int* counts) = {
    TVEKProcessingCountRegistrations, TVEKDrawingCountRegistrations,
    TVEKKeysCountRegistrations,       TVEKWindowsCountRegistrations,
    TVEKCommandCountRegistrations,    TVEKMenuCountRegistrations,
    TVEKMapCountRegistrations,        TVEKDataRefsCountRegistrations,
    TVEKSceneryCountRegistrations,    TVEKInstanceCountRegistrations,
    TVEKPlaneCountRegistrations,      TVEKCameraCountRegistrations,
};

// Indexed by TVEK_REG_...
constexpr const char* kRegistrationNames[] = {
    "flight loop", "draw callback", "key sniffer", "hot key", "window", "command handler",
    "menu", "map layer", "dataref", "shared data subscription", "probe", "object",
    "instance", "other aircraft", "camera",
};
// The array takes its size from its initialiser, so a kind added without a name stops the build. A
// wrong order still compiles.
static_assert(std::size(kRegistrationNames) == TVEK_REG_KIND_COUNT);

// Indexed by TVEK_CALL_...
constexpr const char* kCallNames[] = {
    "none", "start", "stop", "enable", "disable", "message", "flight loop",
    "draw callback", "window callback", "key sniffer", "hot key", "command handler",
    "menu handler", "map callback", "dataref accessor", "shared data callback",
    "planes available callback", "camera callback", "object loaded callback",
    "error callback", "feature enumerator",
};
static_assert(std::size(kCallNames) == TVEK_CALL_KIND_COUNT);

// Needs room for TVEK_REG_KIND_COUNT values. The zeroing must come first, because the counters add
// to what they find.
void CountAll(int plugin, int* counts) {
    for (int kind = 0; kind < TVEK_REG_KIND_COUNT; ++kind) counts[kind] = 0;
    for (auto counter : kRegistrationCounters) counter(plugin, counts);
}

}  // namespace

// ---- Registrations ------------------------------------------------------------------

TVEK_API int TVEKDiagnosticsCountRegistrations(TVEKPluginID plugin, int* counts, int size) {
    TVEK_MAIN_THREAD_ONLY(0);
    if (!TVEKIsValidPlugin(plugin) || !counts || size <= 0) return 0;
    // The counters are not told the caller's size, so they fill a full local array and only the
    // part that fits is copied out. With size 4 the caller gets kinds 0 to 3 and the result 4;
    // with a size above the kind count, the surplus entries stay untouched.
    int all[TVEK_REG_KIND_COUNT];
    CountAll(plugin, all);
    const int filled = size < TVEK_REG_KIND_COUNT ? size : TVEK_REG_KIND_COUNT;
    for (int kind = 0; kind < filled; ++kind) counts[kind] = all[kind];
    return filled;
}

TVEK_API const char* TVEKDiagnosticsRegistrationName(int kind) {
    return kind >= 0 && kind < TVEK_REG_KIND_COUNT ? kRegistrationNames[kind] : "";
}

TVEK_API void TVEKDiagnosticsSetLeftoverSink(TVEKDiagnosticsLeftovers_f sink, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    gTools.leftoverSink = sink;
    gTools.leftoverRefcon = refcon;
}

void TVEKNoteLeftovers(int plugin) {
    // Without a sink the families are not asked to count at all.
    if (!gTools.leftoverSink) return;
    int counts[TVEK_REG_KIND_COUNT];
    CountAll(plugin, counts);
    gTools.leftoverSink(plugin, counts, gTools.leftoverRefcon);
}

// ---- Reports ----------------------------------------------------------------------------

TVEK_API void TVEKDiagnosticsSetReportSink(TVEKDiagnosticsReport_f sink, void* refcon) {
    TVEK_MAIN_THREAD_ONLY();
    gTools.reportSink = sink;
    gTools.reportRefcon = refcon;
    // Passing a null sink therefore ends the main-thread checks together with the reports.
    gDiagnosticsListening = sink != nullptr;
}

void TVEKReportToTools(int report, const char* text) {
    if (gTools.reportSink) gTools.reportSink(gDispatchedPlugin, report, text, gTools.reportRefcon);
}

// ---- Threads ----------------------------------------------------------------------------

void TVEKRememberMainThread() {
    gTools.mainThread = pthread_self();
    gTools.mainThreadKnown = true;
}

bool TVEKCalledOffMainThread(const char* exportName) {
    // Until a main thread is remembered, a call from any thread passes.
    if (!gTools.mainThreadKnown || pthread_equal(pthread_self(), gTools.mainThread)) return false;
    // The sink hears of it on the wrong thread: it is the tool's to be ready
    // for that.
    TVEKReportToTools(TVEK_REPORT_WRONG_THREAD, exportName);
    return true;
}

// ---- The call in progress ---------------------------------------------------------------

TVEK_API int TVEKDiagnosticsCurrentCall(TVEKPluginID* outPlugin) {
    // The plugin is optional: with null the kind is still returned.
    if (outPlugin) *outPlugin = gDispatchedPlugin;
    return gCallKind;
}

TVEK_API const char* TVEKDiagnosticsCallName(int kind) {
    // An unknown kind gives an empty string, never null, so the result can be printed unchecked.
    return kind >= 0 && kind < TVEK_CALL_KIND_COUNT ? kCallNames[kind] : "";
}
