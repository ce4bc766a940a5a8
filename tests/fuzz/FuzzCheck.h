// A failed check in a fuzz target aborts, which the fuzzer reports as a crash with its input.
#pragma once

#include <cstdlib>

namespace kestrio::fuzz {

inline void Check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

}  // namespace kestrio::fuzz
