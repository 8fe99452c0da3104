#include "hydraulics/power_term.h"

#include <cmath>
#include <cstdint>

#if defined(__GLIBC__) && defined(__x86_64__)
#include <dlfcn.h>
#endif

#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

double library_pow(double x, double y) { return std::pow(x, y); }

// glibc's pow is its core computation followed by a check that sets errno on overflow,
// underflow and domain errors; the core stays exported under its older name. Calling it
// directly saves a wrapper and two indirect jumps on every power term; the value is the
// same, and errno is not read by the balancing.
PowerFunction find_core() {
#if defined(__GLIBC__) && defined(__x86_64__)
    void* symbol = dlvsym(RTLD_DEFAULT, "__pow_finite", "GLIBC_2.15");
    if (symbol == nullptr) return nullptr;
    return reinterpret_cast<PowerFunction>(symbol);
#else
    return nullptr;
#endif
}

// Whether f gives std::pow's bits for the kinds of arguments the head losses pass: flows
// from tiny to large, the exponents of the Hazen-Williams formula, zero and special values.
bool same_as_library(PowerFunction f) {
    static const double bases[] = {0.0,  1e-15, 2.5e-9, 0.000731,  0.0123456789, 0.07,  0.5,     1.0,
                                   1.85, 3.75,  42.0,   1234.5678, 9.87e40,      1e300, INFINITY};
    static const double exponents[] = {kHazenWilliamsFlowExponent,      -kHazenWilliamsFlowExponent,
                                       -kHazenWilliamsDiameterExponent, kDesignGradientExponent,
                                       kVelocityGradientExponent,       kVelocityDiameterExponent};
    for (double x : bases)
        for (double y : exponents) {
            // volatile: the compiler must not fold std::pow of constants by another method.
            volatile double vx = x, vy = y;
            const double expected = std::pow(vx, vy);
            const double got = f(vx, vy);
            if (bit_cast<uint64_t>(expected) != bit_cast<uint64_t>(got) && !(std::isnan(expected) && std::isnan(got)))
                return false;
        }
    return true;
}

PowerFunction choose() {
    const PowerFunction core = find_core();
    if (core != nullptr && same_as_library(core)) return core;
    return library_pow;
}

}  // namespace

PowerFunction power_function() {
    static const PowerFunction chosen = choose();
    return chosen;
}

}  // namespace zef
