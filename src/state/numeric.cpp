#include "state/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <limits>
#include <string>

#include <fmt/compile.h>
#include <fmt/format.h>

#include "state/run_failure.h"

namespace zef {

namespace {
[[noreturn]] void fail_value(double v, std::string_view what, const char* target) {
    std::string cause = "数値 ";
    if (std::isnan(v)) cause += "NaN";
    else if (std::isinf(v)) cause += v > 0 ? "+∞" : "-∞";
    else {
        cause += shortest_text(v);
    }
    cause += " が";
    cause += target;
    cause += "の範囲を超えています";
    if (!what.empty()) {
        cause += " (";
        cause += what;
        cause += ")";
    }
    throw RunFailure(cause);
}
}  // namespace

namespace {

// The digits of fmt's shortest text ("0.001", "1e-05", "24.519001", "1.5e+300"), read
// without allocating: the texts of a run's exports hold hundreds of thousands of numbers.
template <class T>
ShortestDigits digits_of(T v) {
    char buf[32];
    const char* const end = fmt::format_to(buf, FMT_COMPILE("{}"), v);
    const char* p = buf;
    ShortestDigits d;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    int whole = 0;  // digits before the point
    int lead = 0;   // zeros before the first other digit ("0.001": 3)
    bool after_point = false;
    for (; p != end && *p != 'e'; ++p) {
        if (*p == '.') {
            after_point = true;
            continue;
        }
        if (!after_point) ++whole;
        if (d.count == 0 && *p == '0') ++lead;
        else d.digit_buf[d.count++] = *p;
    }
    if (d.count == 0) return d;  // zero
    int exponent = 0;
    if (p != end) std::from_chars(p + 1 + (p[1] == '+'), end, exponent);
    while (d.digit_buf[d.count - 1] == '0') --d.count;
    d.point = whole - lead + exponent;
    return d;
}

// Appends +-0.digits x 10^point as a plain decimal (digits without leading or trailing zeros;
// none for zero, which is written 0).
void append_plain(std::string& out, bool negative, std::string_view digits, int point) {
    if (digits.empty()) {
        out += '0';
        return;
    }
    if (negative) out += '-';
    const int n = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<size_t>(point - n), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(point));
        out += '.';
        out += digits.substr(static_cast<size_t>(point));
    }
}

// The fixed text of shortest digits, the point moved `shift` places; a whole number beyond
// its digits with its exact digits. Below 2^(mantissa digits) every whole number is held
// exactly, so that there the shortest digits with zeros after them are the exact digits.
template <class T>
void append_fixed(std::string& out, T v, const ShortestDigits& d, int shift) {
    constexpr T kExactWholes = static_cast<T>(uint64_t{1} << std::numeric_limits<T>::digits);
    if (d.count > 0 && d.point > d.count && std::fabs(v) >= kExactWholes) {
        char buf[400];  // 309 digits at most
        const std::string_view exact(
            buf, static_cast<size_t>(fmt::format_to(buf, FMT_COMPILE("{:.0f}"), std::fabs(v)) - buf));
        const std::string_view digits = exact.substr(0, exact.find_last_not_of('0') + 1);
        append_plain(out, d.negative, digits, static_cast<int>(exact.size()) + shift);
        return;
    }
    append_plain(out, d.negative, d.digits(), d.point + shift);
}

}  // namespace

ShortestDigits shortest_digits(double v) { return digits_of(v); }
ShortestDigits shortest_digits(float v) { return digits_of(v); }

std::string shortest_fixed_text(double v, int shift) {
    std::string out;
    append_fixed(out, v, shortest_digits(v), shift);
    return out;
}
std::string shortest_fixed_text(float v, int shift) {
    std::string out;
    append_fixed(out, v, shortest_digits(v), shift);
    return out;
}

// Written into a buffer and appended at once: the string is not grown a character at a time.
void append_shortest(std::string& out, double v) {
    char buf[32];
    out.append(buf, fmt::format_to(buf, FMT_COMPILE("{}"), v));
}

void append_shortest(std::string& out, float v) {
    char buf[32];
    out.append(buf, fmt::format_to(buf, FMT_COMPILE("{}"), v));
}

std::string shortest_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    const ShortestDigits d = shortest_digits(v);
    if (d.count == 0) return d.negative ? "-0" : "0";
    const int n = d.count;
    const int exponent = d.point - 1;  // of the first digit
    const int exponent_digits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientific = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
    const int fixed = d.point <= 0 ? 2 - d.point + n : std::max(n, d.point) + (n > d.point ? 1 : 0);
    std::string out;
    if (fixed <= scientific) {
        append_fixed(out, v, d, 0);
        return out;
    }
    if (d.negative) out += '-';
    out += d.digit_buf[0];
    if (n > 1) {
        out += '.';
        out += d.digits().substr(1);
    }
    out += fmt::format("e{}{:02}", exponent < 0 ? '-' : '+', std::abs(exponent));
    return out;
}

double round_half_even(double v) { return std::nearbyint(v); }  // default rounding mode is to-nearest-even

void fail_single(double v, std::string_view what) { fail_value(v, what, "単精度"); }

int32_t to_long(double v, std::string_view what) {
    if (!std::isfinite(v)) fail_value(v, what, "長整数");
    double r = round_half_even(v);
    if (r < static_cast<double>(INT32_MIN) || r > static_cast<double>(INT32_MAX)) fail_value(v, what, "長整数");
    return static_cast<int32_t>(r);
}

int16_t to_integer(double v, std::string_view what) {
    if (!std::isfinite(v)) fail_value(v, what, "整数");
    double r = round_half_even(v);
    if (r < -32768.0 || r > 32767.0) fail_value(v, what, "整数");
    return static_cast<int16_t>(r);
}

double checked_double(double v, std::string_view what) {
    if (!std::isfinite(v)) fail_value(v, what, "倍精度");
    return v;
}

}  // namespace zef
