// Numbers of the exported files: plain decimals with a point, whatever the locale, with as
// few digits as read back to the very value stored, in the precision it is held in.
#pragma once

#include <string>

namespace zef {

// The shortest plain decimal (no exponent) that reads back as `v`, with the decimal point
// moved `shift` places to the right: shift 3 gives millimetres from metres or L/s from m3/s
// exactly in the text, so that the text divided by 1000 still reads back as `v`. Negative
// zero is written as 0.
std::string decimal_text(float v, int shift = 0);
std::string decimal_text(double v, int shift = 0);

// A Double of the calculation that may hold a value computed in single precision (the flow of
// a pipe outside the closed loops keeps the single-precision sum of the demands): a double
// that is exactly a single is written as that single ("69.8", read back as a single it gives
// the double again), any other with the digits the double needs.
std::string held_decimal_text(double v, int shift = 0);

}  // namespace zef
