// A counting replacement of the global operator new, linked into the
// benchmark tools: every heap allocation of the program adds one.
#pragma once

#include <cstdint>

namespace kolvex::bench {

// Allocations since the program started.
std::uint64_t allocation_count();

}  // namespace kolvex::bench
