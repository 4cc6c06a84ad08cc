/*
 * What the benchmarks and their plugin (BenchPlugin.c) agree on. Plain C:
 * the plugin is C99, the benchmarks C++.
 *
 * BENCH_MSG_RUN asks the plugin to run benchmark code as itself: the
 * parameter points at a BenchRun and the plugin calls fn(ctx) from its
 * TvekPluginReceiveMessage, where the library has made it current. Every
 * other message is only counted, which is what a broadcast measures.
 */
#ifndef TVEK_BENCH_PROTOCOL_H
#define TVEK_BENCH_PROTOCOL_H

#define BENCH_MSG_RUN 0x7E5B0001
#define BENCH_MSG_PING 0x7E5B0002

typedef struct BenchRun {
    void (*fn)(void* ctx);
    void* ctx;
} BenchRun;

#endif
