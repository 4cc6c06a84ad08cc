/*
 * tvek-validate --trace: a dynamic linker audit module (LD_AUDIT) that writes
 * every call a plugin makes into the plugin library, nested as they happen,
 * and, before the calls of each callback, which plugin's callback of what
 * kind they were made from (the library's diagnostics tell). The host's own
 * calls that drive the library (its hooks, start-up, shutdown, enabling,
 * reloads) are written too, as the roots the callbacks nest under. A
 * callback that calls nothing in the library does not show.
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

enum { kMaxDepth = 64, kMaxObjects = 256 };

static int s_fd = -1;
static uintptr_t s_program;              /* the program's cookie */
static int (*s_currentCall)(int* plugin);
static const char* (*s_callName)(int kind);
static char s_names[kMaxObjects][64];    /* the plugins' file names, cookies point here */
static int s_nameCount;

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
        s_program = (uintptr_t)map;
        *cookie = s_program;
        return LA_FLG_BINDFROM;
    }
    if (strncmp(file, "libTVEK.so", 10) == 0) return LA_FLG_BINDTO;
    if (length > 4 && strcmp(file + length - 4, ".tvk") == 0 && s_nameCount < kMaxObjects) {
        snprintf(s_names[s_nameCount], sizeof s_names[0], "%s", file);
        *cookie = (uintptr_t)s_names[s_nameCount++];
        return LA_FLG_BINDFROM;
    }
    return 0;
}

uintptr_t la_symbind64(Elf64_Sym* symbol, unsigned int index, uintptr_t* from, uintptr_t* to,
                       unsigned int* flags, const char* name) {
    (void)index;
    (void)to;
    if (*from == s_program) {
        /* The program binds these early; we borrow them. */
        if (strcmp(name, "TVEKDiagnosticsCurrentCall") == 0)
            s_currentCall = (int (*)(int*))symbol->st_value;
        else if (strcmp(name, "TVEKDiagnosticsCallName") == 0)
            s_callName = (const char* (*)(int))symbol->st_value;
        if (!Drives(name)) *flags |= LA_SYMB_NOPLTENTER | LA_SYMB_NOPLTEXIT;
    }
    return symbol->st_value;
}

Elf64_Addr la_x86_64_gnu_pltenter(Elf64_Sym* symbol, unsigned int index, uintptr_t* from,
                                  uintptr_t* to, La_x86_64_regs* registers, unsigned int* flags,
                                  const char* name, long int* frameSize) {
    (void)index;
    (void)to;
    (void)registers;
    (void)flags;
    const int depth = t_depth < kMaxDepth - 1 ? t_depth : kMaxDepth - 1;
    if (*from == s_program) {
        Write(depth, "host: %s", name);
    } else {
        int plugin = 0;
        const int kind = s_currentCall ? s_currentCall(&plugin) : 0;
        if (plugin != t_contextPlugin[depth] || kind != t_contextKind[depth]) {
            t_contextPlugin[depth] = plugin;
            t_contextKind[depth] = kind;
            Write(depth, "[%s, plugin %d] %s", (const char*)*from, plugin,
                  s_callName ? s_callName(kind) : "?");
        }
        Write(depth + 1, "%s", name);
    }
    ++t_depth;
    if (t_depth < kMaxDepth) t_contextPlugin[t_depth] = t_contextKind[t_depth] = -1;
    /* Room for the arguments passed on the stack, so that the exit is seen. */
    *frameSize = 512;
    return symbol->st_value;
}

unsigned int la_x86_64_gnu_pltexit(Elf64_Sym* symbol, unsigned int index, uintptr_t* from,
                                   uintptr_t* to, const La_x86_64_regs* in,
                                   La_x86_64_retval* out, const char* name) {
    (void)symbol;
    (void)index;
    (void)from;
    (void)to;
    (void)in;
    (void)out;
    (void)name;
    if (t_depth > 0) --t_depth;
    return 0;
}
