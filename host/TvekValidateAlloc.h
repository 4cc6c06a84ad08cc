/*
 * tvek-validate's allocation watch: a small shared library that tvek-validate
 * links first, so that its malloc family comes before the C library's for
 * every object of the process, the plugins included. Disarmed, an
 * allocation costs one more branch. Armed, an allocation made on the arming
 * thread while the library is making one of the watched kinds of call is
 * attributed: the stack is walked past the C and C++ runtimes, and the first
 * frame that is the host's own code (the program) makes it the host's, which
 * is not counted; a frame in the plugin library or in a plugin makes it the
 * plugin's. The first allocation of each plugin and kind is kept.
 *
 * When another allocator comes first (AddressSanitizer's, preloaded or
 * linked), the watch is not interposed and sees nothing: ask first.
 */
#ifndef TVEK_VALIDATE_ALLOC_H
#define TVEK_VALIDATE_ALLOC_H

#ifdef __cplusplus
extern "C" {
#endif

typedef struct TvekAllocation {
    int plugin; /* current when it happened */
    int kind;   /* TVEK_CALL_... */
    int frame;
    long bytes;
} TvekAllocation;

/* 1 when this process's malloc is the watch's. */
int TvekAllocWatchInterposed(void);
/* Arms on the calling thread: currentCall is TVEKDiagnosticsCurrentCall,
   frame is read at each allocation, kinds are the TVEK_CALL_... watched. */
void TvekAllocWatchArm(int (*currentCall)(int* plugin), const volatile int* frame,
                       const int* kinds, int kindCount);
void TvekAllocWatchDisarm(void);
/* Copies out up to max of the allocations kept since the last call. */
int TvekAllocWatchTake(TvekAllocation* out, int max);

#ifdef __cplusplus
}
#endif

#endif
