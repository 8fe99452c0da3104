// Conversions used when a computed value is stored into a field of the calculation state.
// Every expression is evaluated in double; storing rounds once to the field's type.
#pragma once

#include <cmath>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace zef {

// Rounds to the nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
double round_half_even(double v);

// The one rule for storing a Single. A double is stored as the float it rounds to (to
// nearest, ties to even); one that rounds to infinity, and NaN or infinity itself, cannot be
// stored and fails the run. kSingleOverflow, FLT_MAX plus half its last unit, is the smallest
// magnitude that rounds to infinity (the tie goes to the even neighbour, infinity).
inline constexpr double kSingleOverflow = 0x1.ffffffp127;
constexpr bool fits_single(double v) { return v < kSingleOverflow && v > -kSingleOverflow; }  // false for NaN

// Fails the run for a value that fits_single refuses; `what` names the quantity.
[[noreturn]] void fail_single(double v, std::string_view what);

// Stores into a Single field by the rule above.
inline float to_single(double v, std::string_view what = {}) {
    if (!fits_single(v)) [[unlikely]]
        fail_single(v, what);
    return static_cast<float>(v);
}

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
    if (fits_single(v)) [[likely]]
        return static_cast<float>(v);
    fail_single(v, std::string(describe()));
}
template <std::invocable F>
double checked_double(double v, F&& describe) {
    if (std::isfinite(v)) [[likely]]
        return v;
    return checked_double(v, std::string_view(std::string(describe())));
}

// The bits of a value as another type of the same size (std::bit_cast, which not every C++
// library has yet).
template <class To, class From>
requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>) To
    bit_cast(const From& from)
noexcept {
    To to;
    std::memcpy(&to, &from, sizeof to);
    return to;
}

// The shortest decimal digits that read back as the value (of a float as a float): value =
// 0.digits x 10^point, with no leading or trailing zero (no digits for zero). Not for NaN or
// infinity.
struct ShortestDigits {
    bool negative = false;
    char digit_buf[20];  // 17 digits at most (9 for a float)
    int count = 0;
    int point = 1;
    std::string_view digits() const { return {digit_buf, static_cast<size_t>(count)}; }
};
ShortestDigits shortest_digits(double v);
ShortestDigits shortest_digits(float v);

// The shortest text that reads back as the value, fixed or with an exponent, whichever is
// shorter (fixed on a tie): 0.001, 1e+05, 1.5e+300, 123456789012; nan, inf, -inf. Of fixed
// texts of one length the nearest: a whole number beyond the digits needed shows its exact
// digits (2^60 as 1152921504606846976).
std::string shortest_text(double v);

// Appends a shortest text that reads back as the finite value, with or without an exponent
// as {fmt} chooses (0.1, 1e+21, 24.519001007080078): for texts that programs read, such as
// JSON, where the form of shortest_text is not needed.
void append_shortest(std::string& out, double v);
void append_shortest(std::string& out, float v);

// The shortest fixed text that reads back as the value (no exponent; the same rule for whole
// numbers), of a finite value; a float as a float. The decimal point is moved `shift` places
// to the right in the text (shift 3: 0.0123 gives 12.3), zeros that come to lead or trail
// dropped; zero is written 0, without sign.
std::string shortest_fixed_text(double v, int shift = 0);
std::string shortest_fixed_text(float v, int shift = 0);

}  // namespace zef
