/*
 * Formats exported numbers: NaN and infinities as words, finite values through
 * shortest_fixed_text, in float or double precision.
 */
#include "export/decimal_text.h"

#include <cmath>

#include "state/numeric.h"

namespace zef {

namespace {

template <class T>
std::string plain(T v, int shift) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return shortest_fixed_text(v, shift);
}

}  // namespace

std::string decimal_text(float v, int shift) { return plain(v, shift); }
std::string decimal_text(double v, int shift) { return plain(v, shift); }

std::string held_decimal_text(double v, int shift) {
    if (fits_single(v)) {
        const float single = static_cast<float>(v);
        // Only a double that converts to float and back unchanged takes the float's shorter
        // digits, e.g. 69.8 held as a single.
        if (static_cast<double>(single) == v) return plain(single, shift);
    }
    return plain(v, shift);
}

}  // namespace zef
