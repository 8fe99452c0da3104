// Conversions used when a computed value is stored into a field of the calculation state.
// Every expression is evaluated in double; storing rounds once to the field's type.
#pragma once

#include <cfloat>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <string>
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

// The same checks with the description built only when the value fails, for loops that
// store many values: to_single(x, [&] { return "節点 " + name; }).
template <std::invocable F>
float to_single(double v, F&& describe) {
    if (std::fabs(v) <= static_cast<double>(FLT_MAX)) [[likely]] return static_cast<float>(v);
    return to_single(v, std::string_view(std::string(describe())));
}
template <std::invocable F>
double checked_double(double v, F&& describe) {
    if (std::isfinite(v)) [[likely]] return v;
    return checked_double(v, std::string_view(std::string(describe())));
}

}  // namespace zef
