#define _GNU_SOURCE
#include "TvekValidateAlloc.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

/* The C library's own allocator, which every call ends in. */
extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* old, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);

enum { kMaxRanges = 64, kMaxKept = 64, kMaxKinds = 32, kStackDepth = 32 };
enum { kRuntime, kLibrary, kHost };

typedef struct Range {
    uintptr_t start, end;
    int what; /* kRuntime, kLibrary or kHost */
} Range;

static Range s_ranges[kMaxRanges];
static int s_rangeCount;
static volatile int s_armed;
static int (*s_currentCall)(int*);
static const volatile int* s_frame;
static int s_kinds[kMaxKinds];
static int s_kindCount;
static TvekAllocation s_kept[kMaxKept];
static int s_keptCount;
static uintptr_t s_libraryCode; /* an address in the plugin library */

/* Set on the armed thread; set while the watch itself runs, so that what it
   calls does not count. */
static __thread int t_watched __attribute__((tls_model("initial-exec")));
static __thread int t_inside __attribute__((tls_model("initial-exec")));

static int Watched(int kind) {
    for (int i = 0; i < s_kindCount; ++i)
        if (s_kinds[i] == kind) return 1;
    return 0;
}

/* -1 for an address of no known object (a plugin, or something it loaded). */
static int RangeOf(uintptr_t address) {
    for (int i = 0; i < s_rangeCount; ++i)
        if (address >= s_ranges[i].start && address < s_ranges[i].end) return s_ranges[i].what;
    return -1;
}

/* The objects present at arming: the program is the host, the plugin
   library is itself, the rest are runtimes. Plugins come later. */
static int AddObject(struct dl_phdr_info* info, size_t size, void* data) {
    (void)size;
    (void)data;
    const int isProgram = info->dlpi_name == NULL || info->dlpi_name[0] == '\0';
    for (int i = 0; i < info->dlpi_phnum && s_rangeCount < kMaxRanges; ++i) {
        const ElfW(Phdr)* segment = &info->dlpi_phdr[i];
        if (segment->p_type != PT_LOAD || !(segment->p_flags & PF_X)) continue;
        const uintptr_t start = info->dlpi_addr + segment->p_vaddr;
        const uintptr_t end = start + segment->p_memsz;
        const int library = s_libraryCode >= start && s_libraryCode < end;
        s_ranges[s_rangeCount++] = (Range){start, end, isProgram ? kHost : library ? kLibrary : kRuntime};
    }
    return 0;
}

static void Keep(int plugin, int kind, long bytes) {
    for (int i = 0; i < s_keptCount; ++i)
        if (s_kept[i].plugin == plugin && s_kept[i].kind == kind) return;
    if (s_keptCount < kMaxKept)
        s_kept[s_keptCount++] = (TvekAllocation){plugin, kind, s_frame ? *s_frame : 0, bytes};
}

static void Note(size_t bytes) {
    int plugin = 0;
    const int kind = s_currentCall(&plugin);
    if (!Watched(kind)) return;
    t_inside = 1;
    void* stack[kStackDepth];
    const int depth = backtrace(stack, kStackDepth);
    /* The first frames are the watch's own, a runtime like the others. */
    for (int i = 0; i < depth; ++i) {
        const int what = RangeOf((uintptr_t)stack[i]);
        if (what == kRuntime || what == kLibrary) continue;
        if (what == -1) Keep(plugin, kind, (long)bytes);
        break;
    }
    t_inside = 0;
}

#define TVEK_NOTE(bytes) \
    if (__builtin_expect(s_armed, 0) && t_watched && !t_inside) Note(bytes)

void* malloc(size_t size) {
    void* p = __libc_malloc(size);
    TVEK_NOTE(size);
    return p;
}

void* calloc(size_t count, size_t size) {
    void* p = __libc_calloc(count, size);
    TVEK_NOTE(count * size);
    return p;
}

void* realloc(void* old, size_t size) {
    void* p = __libc_realloc(old, size);
    TVEK_NOTE(size);
    return p;
}

void* memalign(size_t alignment, size_t size) {
    void* p = __libc_memalign(alignment, size);
    TVEK_NOTE(size);
    return p;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* p = memalign(alignment, size);
    if (!p) return 12; /* ENOMEM */
    *out = p;
    return 0;
}

/* Whose malloc the process's lookups find: this object's, or another's. */
int TvekAllocWatchInterposed(void) {
    Dl_info first, self;
    void* found = dlsym(RTLD_DEFAULT, "malloc");
    return found && dladdr(found, &first) && dladdr((void*)&TvekAllocWatchInterposed, &self) &&
           first.dli_fbase == self.dli_fbase;
}

void TvekAllocWatchArm(int (*currentCall)(int*), const volatile int* frame, const int* kinds,
                       int kindCount) {
    /* The unwinder loads itself at its first use: not while armed. */
    void* warm[2];
    backtrace(warm, 2);
    s_currentCall = currentCall;
    s_frame = frame;
    s_kindCount = kindCount < kMaxKinds ? kindCount : kMaxKinds;
    memcpy(s_kinds, kinds, sizeof(int) * (size_t)s_kindCount);
    s_libraryCode = (uintptr_t)currentCall;
    s_rangeCount = 0;
    dl_iterate_phdr(AddObject, NULL);
    s_keptCount = 0;
    t_watched = 1;
    s_armed = 1;
}

void TvekAllocWatchDisarm(void) {
    s_armed = 0;
    t_watched = 0;
}

int TvekAllocWatchTake(TvekAllocation* out, int max) {
    t_inside = 1;
    const int count = s_keptCount < max ? s_keptCount : max;
    memcpy(out, s_kept, sizeof(TvekAllocation) * (size_t)count);
    s_keptCount = 0;
    t_inside = 0;
    return count;
}
