// Counts every allocation of a benchmark process: malloc, calloc, realloc
// and every form of operator new are defined in the program itself, so they
// replace the C library's and the C++ runtime's for the whole process,
// libTVEK.so and the plugins included. Each forwards to the C library's own
// allocator after counting, so memory from either side may be freed by the
// other. The count is per process (a forked worker counts its own).
#pragma once

#include <cstdint>

namespace tvek_bench {

std::uint64_t AllocationCount();

}  // namespace tvek_bench
