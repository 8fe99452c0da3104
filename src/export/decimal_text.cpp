#include "export/decimal_text.h"

#include <cmath>

#include "state/numeric.h"

#include "state/numeric.h"

namespace zef {

namespace {

// Moves the point of a plain decimal ("-0.0123", "150") `shift` places to the right and
// drops the zeros that become leading or trailing.
std::string shift_point(std::string_view text, int shift) {
    std::string sign;
    if (!text.empty() && text.front() == '-') {
        sign = "-";
        text.remove_prefix(1);
    }
    const size_t dot = text.find('.');
    std::string digits(text.substr(0, dot));
    size_t point = digits.size();  // digits before the point
    if (dot != std::string_view::npos) digits += text.substr(dot + 1);
    if (shift >= 0) {
        point += static_cast<size_t>(shift);
        if (digits.size() < point) digits.append(point - digits.size(), '0');
    } else {
        const size_t left = static_cast<size_t>(-shift);
        if (point < left) {
            digits.insert(0, left - point, '0');
            point = left;
        }
        point -= left;
    }
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point);
    whole.erase(0, whole.find_first_not_of('0'));
    if (whole.empty()) whole = "0";
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole == "0" && fraction.empty()) sign.clear();
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

template <class T>
std::string plain(T v, int shift) {
    if (std::isnan(v)) return std::signbit(v) ? "-nan" : "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    return shift_point(shortest_fixed_text(v), shift);
}

}  // namespace

std::string decimal_text(float v, int shift) { return plain(v, shift); }
std::string decimal_text(double v, int shift) { return plain(v, shift); }

std::string held_decimal_text(double v, int shift) {
    if (fits_single(v)) {
        const float single = static_cast<float>(v);
        if (static_cast<double>(single) == v) return plain(single, shift);
    }
    return plain(v, shift);
}

}  // namespace zef
