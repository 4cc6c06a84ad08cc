// Where the library serves host tools (TVEKDiagnostics.h). Every path that
// does so tests one flag first, so that none of it costs more than a
// predictable branch while no tool listens.
#pragma once

// A report sink is installed: reports go to it, and calls are checked to
// arrive on the main thread.
extern bool gDiagnosticsListening;

// Called by TVEKInitializePlugins: the thread every later call must come on.
void TVEKRememberMainThread();
// True, after reporting the export by name, when the call came on another
// thread while a tool listens.
bool TVEKCalledOffMainThread(const char* exportName);
// The first statement of an export: a call from another thread does nothing
// and gets the neutral result given (nothing for a void export).
#define TVEK_MAIN_THREAD_ONLY(...)                                                    \
    do {                                                                             \
        if (__builtin_expect(gDiagnosticsListening, false) &&                        \
            TVEKCalledOffMainThread(__func__))                                        \
            return __VA_ARGS__;                                                      \
    } while (0)

// A report for the sink (TVEK_REPORT_...), with the current plugin.
void TVEKReportToTools(int report, const char* text);

// The plugin's stop entry point has run: what it still has registered goes to
// the leftover sink, if there is one.
void TVEKNoteLeftovers(int plugin);
