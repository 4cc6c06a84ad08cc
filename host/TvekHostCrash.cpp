/*
 * Turns a fatal signal or an uncaught exception into one line naming the plugin, the call it was
 * in and the frame, and then ends the process. InstallCrashReport sets the handlers; each
 * describes its cause and goes to Report, which offers the crash to the caller's writer and then
 * prints it. The text grows in a fixed buffer without allocating, since a signal can arrive while
 * the heap is in use. RememberPlugins has to run before a crash for the plugin texts to come from
 * memory instead of from the library.
 */
#include "TvekHostCrash.h"

#include <TVEK/TVEKDiagnostics.h>
#include <TVEK/TVEKPlugin.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace tvek_tool {

// Text that does not fit is cut off silently. One byte is left free for the newline of Write or a
// closing NUL.
void SignalSafeLine::Add(const char* piece) {
    while (piece && *piece && length < sizeof text - 1) text[length++] = *piece++;
}

void SignalSafeLine::Add(long value) {
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned also works for the lowest long, whose positive value does not fit in a
    // long.
    unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value)
                                       : static_cast<unsigned long>(value);
    // Digits come out lowest first and are copied backwards below: -120 is gathered as "021-". The
    // do loop makes 0 print as "0".
    do digits[n++] = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) && n < 22);
    if (negative) digits[n++] = '-';
    while (n > 0 && length < sizeof text - 1) text[length++] = digits[--n];
}

namespace {

struct Known {
    char name[256], path[256], signature[256];
    bool noted;
};
constexpr int kKnown = 256;
Known gKnown[kKnown];

// The texts of a plugin: noted, or else the library's.
const Known* Texts(int plugin) {
    if (plugin <= 0 || plugin >= TVEKCountPlugins()) return nullptr;
    if (plugin < kKnown && gKnown[plugin].noted) return &gKnown[plugin];
    // One static buffer serves every plugin that was not noted, so use the texts before the next
    // call overwrites them.
    static Known asked;
    static char description[256];
    TVEKGetPluginInfo(plugin, asked.name, asked.path, asked.signature, description);
    return &asked;
}

}  // namespace

void RememberPlugins() {
    char description[256];
    // Forgets earlier notes, so that a second call does not keep the names of plugins that are
    // gone.
    for (int plugin = 1; plugin < kKnown; ++plugin) gKnown[plugin].noted = false;
    for (int index = 0; index < TVEKCountPlugins(); ++index) {
        const int plugin = TVEKGetNthPlugin(index);
        // An ID of 256 or more has no place in the table; Texts asks the library for it at the
        // time of the crash.
        if (plugin <= 0 || plugin >= kKnown) continue;
        Known& known = gKnown[plugin];
        TVEKGetPluginInfo(plugin, known.name, known.path, known.signature, description);
        // Set last, so that an entry counts as noted only once its texts are complete.
        known.noted = true;
    }
}

void SignalSafeLine::AddPlugin(int plugin) {
    const Known* texts = Texts(plugin);
    if (!texts) {
        Add("the host, no plugin current");
        return;
    }
    Add("plugin ");
    Add(static_cast<long>(plugin));
    Add(" \"");
    Add(texts->name);
    Add("\" (");
    Add(texts->signature);
    Add(", ");
    Add(texts->path);
    Add(")");
}

void SignalSafeLine::AddPluginName(int plugin) {
    const Known* texts = Texts(plugin);
    if (!texts) {
        Add("the host");
        return;
    }
    Add(texts->name);
    Add(" (");
    Add(texts->signature);
    Add(")");
}

void SignalSafeLine::AddCallKind(int kind) {
    const char* name = TVEKDiagnosticsCallName(kind);
    if (kind == TVEK_CALL_NONE || !*name) {
        Add("outside its callbacks");
    } else if (kind >= TVEK_CALL_START && kind <= TVEK_CALL_DISABLE) {
        Add("in its ");
        Add(name);
        Add(" entry point");
    } else {
        // The empty name was ruled out above. It has to be, because strchr also finds the closing
        // NUL and would choose "an" for it.
        Add(std::strchr("aeiou", name[0]) ? "during an " : "during a ");
        Add(name);
    }
}

void SignalSafeLine::Write(int fd) {
    text[length++] = '\n';
    // write may take only part of the line, so the loop goes on from where it stopped and gives up
    // on an error.
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(fd, text + done, length - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    // Takes the newline back off, so the line can be extended or written again.
    --length;
}

std::string CallKindPhrase(int kind) {
    SignalSafeLine line;
    line.AddCallKind(kind);
    return std::string(line.text, line.length);
}

namespace {

// Points at the caller's own counter, which must outlive the handlers. It is volatile so that a
// handler reads the current number.
const volatile int* gFrame = nullptr;
CrashWriter gWriter = nullptr;

// tvek-host's line.
[[noreturn]] void PrintCrash(const Crash& crash) {
    SignalSafeLine line;
    line.Add("tvek-host: crashed: ");
    line.Add(crash.what);
    line.Add(" in ");
    line.AddPlugin(crash.plugin);
    line.Add(", ");
    line.AddCallKind(crash.kind);
    line.Add(", frame ");
    line.Add(static_cast<long>(crash.frame));
    line.Write(STDOUT_FILENO);
    ::_exit(kExitCrashed);
}

[[noreturn]] void Report(const char* what) {
    Crash crash{what, 0, TVEK_CALL_NONE, gFrame ? *gFrame : 0};
    TVEKPluginID plugin = 0;
    crash.kind = TVEKDiagnosticsCurrentCall(&plugin);
    crash.plugin = plugin;
    // The writer may end the process itself. If it returns, the plain line is printed and the
    // process exits there.
    if (gWriter) gWriter(crash);
    PrintCrash(crash);
}

void OnFatalSignal(int signal) {
    SignalSafeLine what;
    what.Add("signal ");
    what.Add(static_cast<long>(signal));
    what.Add(" (");
    what.Add(sigabbrev_np(signal));
    what.Add(")");
    // The adders do not terminate the text, and Crash takes it as a C string. The byte they leave
    // free makes room for the NUL.
    what.text[what.length] = '\0';
    Report(what.text);
}

// Called where the exception was thrown, before any unwinding: the plugin
// that threw is still current.
void OnTerminate() {
    static SignalSafeLine what;
    what.Add("uncaught exception");
    // terminate can also be called with no exception in flight, and then the pointer is null.
    // Rethrowing is the way to reach the message; a type not derived from std::exception adds
    // nothing to the text.
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            what.Add(" \"");
            what.Add(e.what());
            what.Add("\"");
        } catch (...) {
        }
    }
    what.text[what.length] = '\0';
    Report(what.text);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void InstallCrashReport(const volatile int* frame, CrashWriter writer) {
    gFrame = frame;
    gWriter = writer;
    // Its own stack, so that a plugin that overflows its stack is reported too.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    // An alternate stack belongs to the calling thread only, so an overflow on another thread is
    // not covered by it.
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    // SA_ONSTACK moves the handler to that stack. SA_RESETHAND restores the default action on
    // entry, so the same signal raised inside the report ends the process instead of starting the
    // report again.
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
    std::set_terminate(&OnTerminate);
}

}  // namespace tvek_tool
