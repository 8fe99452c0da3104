// Conversions used when a computed value is stored into a field of the calculation state.
// Every expression is evaluated in double; storing rounds once to the field's type.
#pragma once

#include <cstdint>
#include <string_view>

namespace zef {

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double v);

// Stores into a Single field: fails the run on NaN, infinity or a value beyond the float range.
float to_single(double v, std::string_view what = {});

// Stores into a Long (32-bit) or Integer (16-bit) field: halves to even; NaN, infinity or a
// value outside the type's range fails the run.
int32_t to_long(double v, std::string_view what = {});
int16_t to_integer(double v, std::string_view what = {});

// A Single field that holds a count or an index, as used to bound a table or a loop.
inline int32_t count_of(float v) { return to_long(v, "件数"); }

// Fails the run when a Double result is NaN or infinite.
double checked_double(double v, std::string_view what = {});

}  // namespace zef
