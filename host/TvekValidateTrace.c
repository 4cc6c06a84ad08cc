/*
 * tvek-validate --trace: a dynamic linker audit module (LD_AUDIT) that writes
 * every call a plugin makes into the plugin library, nested as they happen,
 * and, before the calls of each callback, which plugin's callback of what
 * kind they were made from (the library's diagnostics tell). The host's own
 * calls that drive the library (its hooks, start-up, shutdown, enabling,
 * reloads) are written too, as the roots the callbacks nest under. A
 * callback that calls nothing in the library does not show.
 *
 * The library loads plugins with every symbol bound at once, and the linker
 * then reports no calls: each binding to the library is pointed at a
 * trampoline of ours instead (TvekValidateTraceStubs.S), which writes the
 * line, puts the return address aside so that the return comes back through
 * us, and goes on to the library's function.
 *
 * The file is named by TVEK_VALIDATE_TRACE and written in append mode, so
 * that tvek-validate can write its own lines (frames, steps) between ours.
 */
#define _GNU_SOURCE
#include <fcntl.h>
#include <link.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

enum { kStubs = 1024, kMaxDepth = 256 };

extern char TvekTraceStubs[];
extern char TvekTraceReturn[];
uintptr_t TvekTraceEnter(long stub, uintptr_t* returnAddress) __attribute__((visibility("hidden")));
uintptr_t TvekTraceLeave(void) __attribute__((visibility("hidden")));

typedef struct Stub {
    uintptr_t target;
    const char* name;
    int host;  /* the program calls through it, not a plugin */
} Stub;

static int s_fd = -1;
static uintptr_t s_program;  /* the program's cookie */
static uintptr_t s_library;  /* the plugin library's */
static Stub s_stubs[kStubs];
static int s_stubCount;
static int (*s_currentCall)(int* plugin);
static const char* (*s_callName)(int kind);

/* The return addresses put aside, and what was current at each depth. */
static __thread uintptr_t t_returns[kMaxDepth];
static __thread int t_depth;
static __thread int t_contextPlugin[kMaxDepth];
static __thread int t_contextKind[kMaxDepth];

/* The host's calls that drive the library; its other calls (questions about
   plugins, the tools' own) are left out. */
static int Drives(const char* name) {
    static const char* const kDriving[] = {"TVEKInitializePlugins", "TVEKShutdownPlugins",
                                           "TVEKReloadPlugins",     "TVEKEnablePlugin",
                                           "TVEKDisablePlugin",     "TVEKMapCreated"};
    const size_t length = strlen(name);
    if (length > 4 && strcmp(name + length - 4, "Hook") == 0) return 1;
    for (size_t i = 0; i < sizeof kDriving / sizeof kDriving[0]; ++i)
        if (strcmp(name, kDriving[i]) == 0) return 1;
    return 0;
}

static void Write(int depth, const char* format, ...) {
    char line[512];
    int n = 0;
    for (int i = 0; i < depth && n < 128; ++i) line[n++] = ' ', line[n++] = ' ';
    va_list args;
    va_start(args, format);
    const int written = vsnprintf(line + n, sizeof line - (size_t)n - 1, format, args);
    va_end(args);
    n += written < 0 ? 0 : written;
    if (n > (int)sizeof line - 2) n = (int)sizeof line - 2;
    line[n++] = '\n';
    if (s_fd >= 0 && write(s_fd, line, (size_t)n) < 0) return;
}

unsigned int la_version(unsigned int version) {
    const char* file = getenv("TVEK_VALIDATE_TRACE");
    if (!file || !*file) return 0;
    s_fd = open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    return version < LAV_CURRENT ? version : LAV_CURRENT;
}

unsigned int la_objopen(struct link_map* map, Lmid_t lmid, uintptr_t* cookie) {
    if (lmid != LM_ID_BASE) return 0;
    const char* path = map->l_name ? map->l_name : "";
    const char* slash = strrchr(path, '/');
    const char* file = slash ? slash + 1 : path;
    const size_t length = strlen(file);
    if (!s_program) {
        s_program = *cookie;
        return LA_FLG_BINDFROM;
    }
    if (strncmp(file, "libTVEK.so", 10) == 0) {
        s_library = *cookie;
        return LA_FLG_BINDTO;
    }
    if (length > 4 && strcmp(file + length - 4, ".tvk") == 0) return LA_FLG_BINDFROM;
    return 0;
}

/* The stub for calls of target by the host or by plugins; null when full. */
static uintptr_t StubFor(uintptr_t target, const char* name, int host) {
    for (int i = 0; i < s_stubCount; ++i)
        if (s_stubs[i].target == target && s_stubs[i].host == host)
            return (uintptr_t)(TvekTraceStubs + 16 * i);
    if (s_stubCount == kStubs) return 0;
    s_stubs[s_stubCount] = (Stub){target, name, host};
    return (uintptr_t)(TvekTraceStubs + 16 * s_stubCount++);
}

uintptr_t la_symbind64(Elf64_Sym* symbol, unsigned int index, uintptr_t* from, uintptr_t* to,
                       unsigned int* flags, const char* name) {
    (void)index;
    *flags |= LA_SYMB_NOPLTENTER | LA_SYMB_NOPLTEXIT;
    if (*to != s_library) return symbol->st_value;
    const int host = *from == s_program;
    if (host) {
        /* The program binds these early; we borrow them. */
        if (strcmp(name, "TVEKDiagnosticsCurrentCall") == 0)
            s_currentCall = (int (*)(int*))symbol->st_value;
        else if (strcmp(name, "TVEKDiagnosticsCallName") == 0)
            s_callName = (const char* (*)(int))symbol->st_value;
        if (!Drives(name)) return symbol->st_value;
    }
    const uintptr_t stub = StubFor(symbol->st_value, name, host);
    return stub ? stub : symbol->st_value;
}

uintptr_t TvekTraceEnter(long index, uintptr_t* returnAddress) {
    const Stub* stub = &s_stubs[index];
    const int depth = t_depth;
    if (depth >= kMaxDepth) return stub->target;  /* too deep: no line, no return */
    if (stub->host) {
        Write(depth, "host: %s", stub->name);
    } else {
        int plugin = 0;
        const int kind = s_currentCall ? s_currentCall(&plugin) : 0;
        if (plugin != t_contextPlugin[depth] || kind != t_contextKind[depth]) {
            t_contextPlugin[depth] = plugin;
            t_contextKind[depth] = kind;
            Write(depth, "[plugin %d] %s", plugin, s_callName ? s_callName(kind) : "?");
        }
        Write(depth + 1, "%s", stub->name);
    }
    t_returns[depth] = *returnAddress;
    *returnAddress = (uintptr_t)TvekTraceReturn;
    t_depth = depth + 1;
    if (depth + 1 < kMaxDepth) t_contextPlugin[depth + 1] = t_contextKind[depth + 1] = -1;
    return stub->target;
}

uintptr_t TvekTraceLeave(void) { return t_returns[--t_depth]; }
