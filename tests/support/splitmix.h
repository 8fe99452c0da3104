// A small, portable and reproducible random sequence (splitmix64) for the generated networks
// and projects: the same seed gives the same sequence everywhere.
#pragma once

#include <cstdint>

namespace zef::bench {

struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) * 0x1p-53; }
    int pick(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
};

}  // namespace zef::bench
