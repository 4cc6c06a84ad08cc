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

// The same for an export on a hot path: the check and the rest of the
// export run in a cold copy reached by a tail call, so that the hot path
// keeps no registers for it. impl(args...) is the export's work.
// Off the main thread it gets the value-initialised result (or nothing).
#define TVEK_MAIN_THREAD_ONLY_THEN(impl, ...)                                         \
    do {                                                                             \
        if (__builtin_expect(gDiagnosticsListening, false))                           \
            return TVEKCheckedCall(__func__, impl, __VA_ARGS__);                       \
        return impl(__VA_ARGS__);                                                    \
    } while (0)

template <typename Impl, typename... Args>
[[gnu::noinline, gnu::cold]] auto TVEKCheckedCall(const char* exportName, Impl impl,
                                                 Args... args) -> decltype(impl(args...)) {
    if (TVEKCalledOffMainThread(exportName)) return decltype(impl(args...))();
    return impl(args...);
}

// A report for the sink (TVEK_REPORT_...), with the current plugin.
void TVEKReportToTools(int report, const char* text);

// The plugin's stop entry point has run: what it still has registered goes to
// the leftover sink, if there is one.
void TVEKNoteLeftovers(int plugin);
