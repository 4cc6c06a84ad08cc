// The library's entry points as the benchmarks call them in every measured
// section: function pointers that dlsym found in libTVEK.so itself, so that
// each call lands in the library directly and no PLT stub or lazy binding of
// the benchmark program is part of the figure. Setup code may call the
// library the ordinary way.
#pragma once

#include <TVEK/TVEKDataAccess.h>
#include <TVEK/TVEKDisplay.h>
#include <TVEK/TVEKHost.h>
#include <TVEK/TVEKPlugin.h>
#include <TVEK/TVEKProcessing.h>

namespace tvek_bench {

#define TVEK_BENCH_LIBRARY_CALLS(X) \
    X(InitializePlugins)            \
    X(ShutdownPlugins)              \
    X(EventHook)                    \
    X(NeedsDrawingHook)             \
    X(DoDrawingHook)                \
    X(RegisterDrawCallback)         \
    X(UnregisterDrawCallback)       \
    X(CreateFlightLoop)             \
    X(ScheduleFlightLoop)           \
    X(DestroyFlightLoop)            \
    X(GetDataf)                     \
    X(GetDatavf)                    \
    X(SetDataf)                     \
    X(IsDataRefGood)                \
    X(FindDataRef)                  \
    X(SendMessageToPlugin)

struct LibraryApi {
#define TVEK_BENCH_FIELD(name) decltype(&TVEK##name) name;
    TVEK_BENCH_LIBRARY_CALLS(TVEK_BENCH_FIELD)
#undef TVEK_BENCH_FIELD
};

// Resolved once, on first use; aborts when libTVEK.so or a symbol is missing.
const LibraryApi& Api();

}  // namespace tvek_bench
