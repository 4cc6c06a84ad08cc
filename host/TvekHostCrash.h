// A fatal signal or an uncaught exception inside plugin code ends the host
// tool with one line that names the plugin that was current, the kind of
// callback the library was making (both from the library's diagnostics) and
// the frame: tvek-host prints it and exits with status 3; tvek-validate
// hands the same facts to its own writer.
#pragma once

#include <cstddef>
#include <string>

namespace tvek_tool {

constexpr int kExitCrashed = 3;

// A line built without allocating, for signal handlers.
struct SignalSafeLine {
    char text[2048];
    size_t length = 0;
    void Add(const char* piece);
    void Add(long value);
    // "plugin 1 "Name" (signature, path)", or "the host, no plugin current".
    void AddPlugin(int plugin);
    // "Name (signature)", or "the host".
    void AddPluginName(int plugin);
    // "during a flight loop", "in its start entry point", "outside its callbacks".
    void AddCallKind(int kind);
    // Writes the line and a line end to the file descriptor.
    void Write(int fd);
};

// Notes what each loaded plugin is called, so that the handler need not ask
// the library (whose answer allocates, and a crash inside the allocator
// would then never be reported). Called on the main thread after anything
// that may load plugins; a plugin not noted yet is asked about.
void RememberPlugins();

// The call kind phrase as a string, for lines written outside a handler.
std::string CallKindPhrase(int kind);

// What the handler knows when it fires.
struct Crash {
    const char* what;  // "signal 11 (SEGV)", "uncaught exception \"text\""
    int plugin;        // current, from the diagnostics; 0 none
    int kind;          // TVEK_CALL_...
    int frame;
};
// Called from the handler; must be async-signal-safe and must not return.
using CrashWriter = void (*)(const Crash& crash);

// Installs the handlers; the frame is read from *frame when one fires. With
// no writer, tvek-host's line goes to standard output and the process exits
// with kExitCrashed.
void InstallCrashReport(const volatile int* frame, CrashWriter writer = nullptr);

}  // namespace tvek_tool
