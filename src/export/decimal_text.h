// Numbers of the exported files: plain decimals with a point, whatever the locale, with as
// few digits as read back to the very value stored.
#pragma once

#include <string>

namespace zef {

// The shortest plain decimal (no exponent) that reads back as `v`, with the decimal point
// moved `shift` places to the right: shift 3 gives millimetres from metres or L/s from m3/s
// exactly in the text, so that the text divided by 1000 still reads back as `v`. Negative
// zero is written as 0.
std::string decimal_text(float v, int shift = 0);
std::string decimal_text(double v, int shift = 0);

}  // namespace zef
