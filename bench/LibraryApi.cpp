#include "LibraryApi.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace tvek_bench {

namespace {

// The library is loaded already (the program links it); RTLD_NOLOAD gives
// its handle, and dlsym on that handle finds its own definitions.
LibraryApi Resolve() {
    void* library = dlopen(TVEK_LIBRARY_FILE, RTLD_NOW | RTLD_NOLOAD);
    if (!library) {
        std::fprintf(stderr, "bench: %s is not loaded: %s\n", TVEK_LIBRARY_FILE, dlerror());
        std::abort();
    }
    LibraryApi api{};
#define TVEK_BENCH_RESOLVE(name)                                                     \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, "TVEK" #name));   \
    if (!api.name) {                                                                 \
        std::fprintf(stderr, "bench: %s lacks TVEK" #name "\n", TVEK_LIBRARY_FILE);   \
        std::abort();                                                                \
    }
    TVEK_BENCH_LIBRARY_CALLS(TVEK_BENCH_RESOLVE)
#undef TVEK_BENCH_RESOLVE
    return api;
}

}  // namespace

const LibraryApi& Api() {
    static const LibraryApi api = Resolve();
    return api;
}

}  // namespace tvek_bench
