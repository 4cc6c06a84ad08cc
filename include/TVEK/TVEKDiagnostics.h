/*
 * TVEKDiagnostics.h: what the library tells host tools (a validator, a
 * profiler, a test host) about the plugins. Not for plugins: none of this
 * changes what a plugin sees, and it costs nothing while no tool uses it.
 *
 *  - What a plugin has registered right now, counted by kind, and, when it
 *    is unloaded, what it left registered after its stop entry point (the
 *    library's cleanup then removes it on the plugin's behalf).
 *  - Every misuse report the library makes (the texts an error callback
 *    receives, and the warnings it writes to the log), with the plugin, also
 *    for plugins that installed no error callback.
 *  - Which plugin is current and what kind of callback the library is making
 *    right now: readable from a signal handler, for crash lines and sampling.
 *  - While a report sink is installed, every call is checked to arrive on the
 *    thread that called TVEKInitializePlugins: a call from another thread is
 *    reported with the export's name and does nothing. The pass-throughs,
 *    which only hand the call to the host, are not checked.
 *  - The windows, front to back, with their geometry and state.
 *
 * Call these from the host's main thread, except TVEKDiagnosticsCurrentCall,
 * which any thread and any signal handler may call.
 */
#ifndef TVEK_DIAGNOSTICS_H
#define TVEK_DIAGNOSTICS_H

#include "TVEKDefs.h"

TVEK_BEGIN_DECLS

/* ---- Registrations ------------------------------------------------------------- */

/* The kinds of things a plugin registers, as indexes of a count array. */
enum {
    TVEK_REG_FLIGHT_LOOP = 0,
    TVEK_REG_DRAW_CALLBACK = 1,
    TVEK_REG_KEY_SNIFFER = 2,
    TVEK_REG_HOT_KEY = 3,
    TVEK_REG_WINDOW = 4,
    TVEK_REG_COMMAND_HANDLER = 5,
    TVEK_REG_MENU = 6,
    TVEK_REG_MAP_LAYER = 7,
    TVEK_REG_DATAREF = 8,             /* datarefs it publishes */
    TVEK_REG_SHARED_DATA = 9,         /* shared-data subscriptions */
    TVEK_REG_PROBE = 10,
    TVEK_REG_OBJECT = 11,
    TVEK_REG_INSTANCE = 12,
    TVEK_REG_PLANES = 13,             /* 1 while it owns the other aircraft */
    TVEK_REG_CAMERA = 14,             /* 1 while it controls the camera */
    TVEK_REG_KIND_COUNT = 15
};

/* Fills counts[0 .. size - 1] (at most TVEK_REG_KIND_COUNT of them) with
   what the plugin has registered now, and returns how many it filled; 0 for
   an id that names no plugin. */
TVEK_API int TVEKDiagnosticsCountRegistrations(TVEKPluginID plugin, int* counts, int size);
/* A short English name of a kind ("flight loop"), or "" for another value. */
TVEK_API const char* TVEKDiagnosticsRegistrationName(int kind);

/* Called once per unload, after the plugin's stop entry point and before the
   library's cleanup, with what the plugin still has registered (counts has
   TVEK_REG_KIND_COUNT entries; all 0 for a plugin that cleaned up after
   itself). Also for a plugin refused at its start. Null turns it off. */
typedef void (*TVEKDiagnosticsLeftovers_f)(TVEKPluginID plugin, const int* counts, void* refcon);
TVEK_API void TVEKDiagnosticsSetLeftoverSink(TVEKDiagnosticsLeftovers_f sink, void* refcon);

/* ---- Misuse reports ------------------------------------------------------------- */

#define TVEK_REPORT_ERROR 1       /* what the plugin's error callback receives */
#define TVEK_REPORT_WARNING 2     /* a warning the library writes to the log */
#define TVEK_REPORT_WRONG_THREAD 3 /* text: the export called from another thread */

/* Receives every report with the plugin that was current. While a sink is
   installed, the checks that exist only to tell a plugin are made for every
   plugin, as if each had an error callback. Null turns it off. */
typedef void (*TVEKDiagnosticsReport_f)(TVEKPluginID plugin, int report, const char* text,
                                        void* refcon);
TVEK_API void TVEKDiagnosticsSetReportSink(TVEKDiagnosticsReport_f sink, void* refcon);

/* ---- The call in progress ---------------------------------------------------------- */

/* What kind of plugin code the library is running right now. */
enum {
    TVEK_CALL_NONE = 0,        /* no plugin code: the library works for the host */
    TVEK_CALL_START = 1,       /* the entry points */
    TVEK_CALL_STOP = 2,
    TVEK_CALL_ENABLE = 3,
    TVEK_CALL_DISABLE = 4,
    TVEK_CALL_MESSAGE = 5,
    TVEK_CALL_FLIGHT_LOOP = 6,
    TVEK_CALL_DRAW = 7,
    TVEK_CALL_WINDOW = 8,      /* a window's draw, mouse, key, cursor or wheel callback */
    TVEK_CALL_KEY_SNIFFER = 9,
    TVEK_CALL_HOT_KEY = 10,
    TVEK_CALL_COMMAND = 11,
    TVEK_CALL_MENU = 12,
    TVEK_CALL_MAP = 13,        /* a map layer's or a map creation hook's callback */
    TVEK_CALL_DATAREF = 14,    /* a dataref's accessor */
    TVEK_CALL_SHARED_DATA = 15,
    TVEK_CALL_PLANES = 16,     /* "the other aircraft are available" */
    TVEK_CALL_CAMERA = 17,
    TVEK_CALL_OBJECT_LOADED = 18,
    TVEK_CALL_ERROR = 19,      /* the plugin's error callback */
    TVEK_CALL_FEATURES = 20,   /* a feature enumerator */
    TVEK_CALL_KIND_COUNT = 21
};

/* The kind of call in progress (TVEK_CALL_...), and in *outPlugin (when not
   null) the plugin that is current. Reads two words of memory and nothing
   else, so a signal handler or a sampling thread may call it; such a reader
   can see the pair in the middle of a change. */
TVEK_API int TVEKDiagnosticsCurrentCall(TVEKPluginID* outPlugin);
/* A short English name of a call kind ("flight loop"), or "" for another value. */
TVEK_API const char* TVEKDiagnosticsCallName(int kind);

/* ---- Windows --------------------------------------------------------------------- */

typedef struct TVEKDiagnosticsWindow {
    void* window;       /* the plugins' handle */
    TVEKPluginID owner;
    int guiBacked;
    int visible;
    int focused;        /* it has the keyboard focus */
    int left, top, right, bottom;  /* a classic window's; the host's for a GUI-backed one */
} TVEKDiagnosticsWindow;

/* Calls enumerator once per window, the front-most first. */
typedef void (*TVEKDiagnosticsWindowEnumerator_f)(const TVEKDiagnosticsWindow* window,
                                                  void* refcon);
TVEK_API void TVEKDiagnosticsEnumerateWindows(TVEKDiagnosticsWindowEnumerator_f enumerator,
                                              void* refcon);

TVEK_END_DECLS

#endif
