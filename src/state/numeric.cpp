#include "state/numeric.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>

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

// The digits of fmt's shortest text ("0.001", "1e-05", "24.519001", "1.5e+300").
ShortestDigits digits_of(std::string_view text) {
    ShortestDigits d;
    if (!text.empty() && text.front() == '-') {
        d.negative = true;
        text.remove_prefix(1);
    }
    const size_t e = text.find('e');
    int exponent = 0;
    if (e != std::string_view::npos) {
        const char* first = text.data() + e + 1 + (text[e + 1] == '+');
        std::from_chars(first, text.data() + text.size(), exponent);
        text = text.substr(0, e);
    }
    const size_t dot = text.find('.');
    const int whole = static_cast<int>(dot == std::string_view::npos ? text.size() : dot);
    std::string digits(text.substr(0, static_cast<size_t>(whole)));
    if (dot != std::string_view::npos) digits += text.substr(dot + 1);
    const size_t lead = digits.find_first_not_of('0');
    if (lead == std::string::npos) return d;  // zero
    digits.erase(0, lead);
    digits.erase(digits.find_last_not_of('0') + 1);
    d.digits = std::move(digits);
    d.point = whole - static_cast<int>(lead) + exponent;
    return d;
}

}  // namespace

ShortestDigits shortest_digits(double v) { return digits_of(fmt::format("{}", v)); }
ShortestDigits shortest_digits(float v) { return digits_of(fmt::format("{}", v)); }

namespace {

// The fixed text of shortest digits; a whole number beyond them with its exact digits.
template <class T>
std::string fixed_of(T v, const ShortestDigits& d) {
    const int n = static_cast<int>(d.digits.size());
    if (d.point >= n) return fmt::format("{:.0f}", v);
    std::string out = d.negative ? "-" : "";
    if (d.point <= 0) out += "0." + std::string(static_cast<size_t>(-d.point), '0') + d.digits;
    else out += d.digits.substr(0, static_cast<size_t>(d.point)) + "." + d.digits.substr(static_cast<size_t>(d.point));
    return out;
}

}  // namespace

std::string shortest_fixed_text(double v) { return fixed_of(v, shortest_digits(v)); }
std::string shortest_fixed_text(float v) { return fixed_of(v, shortest_digits(v)); }

std::string shortest_text(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    ShortestDigits d = shortest_digits(v);
    if (d.digits.empty()) return d.negative ? "-0" : "0";
    const int n = static_cast<int>(d.digits.size());
    const int exponent = d.point - 1;  // of the first digit
    const int exponent_digits = std::abs(exponent) >= 100 ? 3 : 2;
    const int scientific = n + (n > 1 ? 1 : 0) + 2 + exponent_digits;
    const int fixed = d.point <= 0 ? 2 - d.point + n : std::max(n, d.point) + (n > d.point ? 1 : 0);
    if (fixed <= scientific) return fixed_of(v, d);
    std::string out = d.negative ? "-" : "";
    out += d.digits.substr(0, 1);
    if (n > 1) out += "." + d.digits.substr(1);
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
