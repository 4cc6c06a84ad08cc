/*
 * The benchmarks' plugin: every entry point, none of which calls the
 * library, so that the raw loading baseline (dlopen, dlsym, start, enable)
 * can call them without it. Copies of the one build at different paths are
 * different plugins: the signature is the library's own path.
 */
#define _GNU_SOURCE
#include <TVEK/TVEKPlugin.h>

#include "BenchProtocol.h"

#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#define BENCH_BUFFER 256

static int s_received;

static const char* bench_path(void) {
    Dl_info info;
    if (dladdr(&s_received, &info) && info.dli_fname) return info.dli_fname;
    return "?";
}

TVEK_PLUGIN_EXPORT int TvekPluginStart(char* outName, char* outSignature, char* outDescription) {
    const char* path = bench_path();
    const char* slash = strrchr(path, '/');
    snprintf(outName, BENCH_BUFFER, "%s", slash ? slash + 1 : path);
    snprintf(outSignature, BENCH_BUFFER, "bench:%s", path);
    snprintf(outDescription, BENCH_BUFFER, "A benchmark plugin");
    return 1;
}

TVEK_PLUGIN_EXPORT void TvekPluginStop(void) {}

TVEK_PLUGIN_EXPORT int TvekPluginEnable(void) { return 1; }

TVEK_PLUGIN_EXPORT void TvekPluginDisable(void) {}

TVEK_PLUGIN_EXPORT void TvekPluginReceiveMessage(TVEKPluginID sender, int message, void* param) {
    (void)sender;
    if (message == BENCH_MSG_RUN && param) {
        BenchRun* run = (BenchRun*)param;
        run->fn(run->ctx);
        return;
    }
    ++s_received;
}
