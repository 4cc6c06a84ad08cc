// Stopwatch: publishing datarefs, in C++. It shows
//  - publishing in TvekPluginStart, so that the datarefs exist before any
//    plugin is enabled and can be found from every plugin's enable;
//  - accessors and their reference constants: the state lives in one object
//    that both accessors of a dataref receive;
//  - a read-only dataref (the elapsed time) and a writable one (running);
//  - giving the names up again in TvekPluginStop (the library would do it
//    for us at unloading, but a plugin that publishes for a while only can
//    give its names up whenever it likes).
// Accessors are called from C: do not let an exception leave one.
#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>
#include <TVEK/TVEKUtilities.h>

#include <cstring>
#include <string>

#include "ExampleDataRefs.h"

namespace {

void Log(const std::string& line) { TVEKDebugString(("Stopwatch: " + line + "\n").c_str()); }

// Timed by the simulator's clock, which stands still while it is paused.
struct Watch {
    bool running = true;
    float since = 0.0f;   // when it last started
    float banked = 0.0f;  // seconds run before that

    float Elapsed() const { return banked + (running ? TVEKGetElapsedTime() - since : 0.0f); }
    void Run(bool run) {
        if (run == running) return;
        if (run)
            since = TVEKGetElapsedTime();
        else
            banked = Elapsed();
        running = run;
    }
};

Watch s_watch;
TVEKDataRef s_elapsed = nullptr;
TVEKDataRef s_running = nullptr;

float ReadElapsed(void* refcon) { return static_cast<Watch*>(refcon)->Elapsed(); }
int ReadRunning(void* refcon) { return static_cast<Watch*>(refcon)->running ? 1 : 0; }
void WriteRunning(void* refcon, int value) { static_cast<Watch*>(refcon)->Run(value != 0); }

}  // namespace

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    std::strcpy(outName, "Stopwatch");
    std::strcpy(outSignature, "tvek.examples.stopwatch");
    std::strcpy(outDescription, "Example plugin: publishes a stopwatch as datarefs.");
    s_watch.since = TVEKGetElapsedTime();
    // One accessor per kind offered; every other accessor stays null.
    s_elapsed = TVEKRegisterDataAccessor(EXAMPLE_STOPWATCH_ELAPSED, TVEK_TYPE_FLOAT, 0,
                                         nullptr, nullptr, ReadElapsed, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, &s_watch, nullptr);
    s_running = TVEKRegisterDataAccessor(EXAMPLE_STOPWATCH_RUNNING, TVEK_TYPE_INT, 1,
                                         ReadRunning, WriteRunning, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, &s_watch, &s_watch);
    Log("publishing " EXAMPLE_STOPWATCH_ELAPSED " and " EXAMPLE_STOPWATCH_RUNNING);
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop() {
    TVEKUnregisterDataAccessor(s_elapsed);
    TVEKUnregisterDataAccessor(s_running);
    Log("stopped at " + std::to_string(s_watch.Elapsed()) + " s");
}

// While disabled, the datarefs read as 0 and ignore writes: the library does
// not call a disabled plugin's accessors.
TVEK_PLUGIN_EXPORT int TvekPluginEnable() { return 1; }
TVEK_PLUGIN_EXPORT void TvekPluginDisable() {}
TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID, int, void*) {}
