#include "TvekHostCrash.h"

#include "TVEKStandInHost.h"

#include <TVEK/TVEKPlugin.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <unistd.h>

namespace tvek_tool {

namespace {

const volatile int* gFrame = nullptr;

// A line built without allocating: the signal handler may run anywhere.
struct Line {
    char text[2048];
    size_t length = 0;
    void Add(const char* piece) {
        while (piece && *piece && length < sizeof text - 1) text[length++] = *piece++;
    }
    void Add(long value) {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value)
                                           : static_cast<unsigned long>(value);
        do digits[n++] = static_cast<char>('0' + magnitude % 10); while ((magnitude /= 10) && n < 22);
        if (negative) digits[n++] = '-';
        while (n > 0 && length < sizeof text - 1) text[length++] = digits[--n];
    }
    void Write() {
        text[length++] = '\n';
        for (size_t done = 0; done < length;) {
            const ssize_t n = ::write(STDOUT_FILENO, text + done, length - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
    }
};

// Who was running: the host's own guess, from the library's current plugin
// and the entry point the host is inside of. The one place that a
// diagnostics query of the library would replace. TVEKGetMyID reads one
// variable; TVEKGetPluginInfo only copies the record's texts into our buffers.
void Describe(Line& line) {
    const int plugin = TVEKGetMyID();
    if (plugin > 0 && plugin < TVEKCountPlugins()) {
        static char name[256], path[256], signature[256], description[256];
        TVEKGetPluginInfo(plugin, name, path, signature, description);
        line.Add(" in plugin ");
        line.Add(static_cast<long>(plugin));
        line.Add(" \"");
        line.Add(name);
        line.Add("\" (");
        line.Add(signature);
        line.Add(", ");
        line.Add(path);
        line.Add(")");
    } else {
        line.Add(" in the host, no plugin current");
    }
    line.Add(", during a ");
    line.Add(tvek_host::CallKindName(tvek_host::CurrentCallKind()));
    line.Add(", frame ");
    line.Add(static_cast<long>(gFrame ? *gFrame : 0));
}

void OnFatalSignal(int signal) {
    Line line;
    line.Add("tvek-host: crashed: signal ");
    line.Add(static_cast<long>(signal));
    line.Add(" (");
    line.Add(sigabbrev_np(signal));
    line.Add(")");
    Describe(line);
    line.Write();
    ::_exit(kExitCrashed);
}

// Called where the exception was thrown, before any unwinding: the plugin
// that threw is still current.
void OnTerminate() {
    Line line;
    line.Add("tvek-host: crashed: uncaught exception");
    if (std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::exception& e) {
            line.Add(" \"");
            line.Add(e.what());
            line.Add("\"");
        } catch (...) {
        }
    }
    Describe(line);
    line.Write();
    ::_exit(kExitCrashed);
}

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

}  // namespace

void InstallCrashReport(const volatile int* frame) {
    gFrame = frame;
    // Its own stack, so that a plugin that overflows its stack is reported too.
    static char stack[64 * 1024];
    stack_t alternate{};
    alternate.ss_sp = stack;
    alternate.ss_size = sizeof stack;
    sigaltstack(&alternate, nullptr);
    struct sigaction action {};
    action.sa_handler = &OnFatalSignal;
    action.sa_flags = SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
    std::set_terminate(&OnTerminate);
}

}  // namespace tvek_tool
