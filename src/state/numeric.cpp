#include "state/numeric.h"

#include <charconv>
#include <cmath>
#include <string>

#include "state/run_failure.h"

namespace zef {

namespace {
[[noreturn]] void fail_value(double v, std::string_view what, const char* target) {
    std::string cause = "数値 ";
    if (std::isnan(v)) cause += "NaN";
    else if (std::isinf(v)) cause += v > 0 ? "+∞" : "-∞";
    else {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        cause.append(buf, r.ptr);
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
