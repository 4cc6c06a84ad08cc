// Counts every operator new of the benchmark program. Replacing operator new
// in the program replaces it for libTVEK.so too, so the count includes the
// library's own allocations.
#pragma once

#include <cstddef>

namespace tvek_bench {

std::size_t AllocationCount();

}  // namespace tvek_bench
