#pragma once

// A harness's own check: a property that fails is a crash libFuzzer keeps the input of.

#include <cstdlib>

inline void Require(bool condition) {
    if (!condition) {
        std::abort();
    }
}
