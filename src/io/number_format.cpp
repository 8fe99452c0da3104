#include "io/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "io/text_codec.h"

namespace zef {

namespace {

// A decimal text: value = 0.d1 d2 d3 ... x 10^point (digits without sign), so `point` is
// the number of digits in front of the decimal point.
struct Decimal {
    bool negative = false;
    std::string digits;  // at least one digit; no leading zero unless the value is 0
    int point = 1;
};

// The decimal text of the value at the precision of its type.
Decimal decimal_text(const NumberValue& v) {
    Decimal d;
    if (v.kind == NumberValue::Kind::Integer) {
        d.negative = v.integer < 0;
        uint64_t mag = d.negative ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        d.digits = std::to_string(mag);
        d.point = static_cast<int>(d.digits.size());
        return d;
    }
    const int significant = v.kind == NumberValue::Kind::Single ? 7 : 15;
    double x = v.real;
    if (v.kind == NumberValue::Kind::Single) x = static_cast<float>(x);
    if (x == 0 || !std::isfinite(x)) {
        d.digits = "0";
        d.point = 1;
        return d;
    }
    d.negative = x < 0;
    char buf[64];
    std::to_chars_result r;
    if (v.kind == NumberValue::Kind::Single)
        r = std::to_chars(buf, buf + sizeof buf, std::fabs(static_cast<float>(x)), std::chars_format::scientific,
                          significant - 1);
    else
        r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, significant - 1);
    std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
    size_t e = s.find('e');
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digits += s[i];
    d.point = std::atoi(std::string(s.substr(e + 1)).c_str()) + 1;
    while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

// The magnitude rounded to `decimals` fraction digits (halves away from zero), as the digits
// of the whole number value x 10^decimals, without leading zeros.
std::string scaled_digits(const Decimal& d, int decimals) {
    const int keep = d.point + decimals;
    if (keep < 0) return "0";
    std::string n;
    const int have = static_cast<int>(d.digits.size());
    if (keep < have) {
        n = d.digits.substr(0, static_cast<size_t>(keep));
        if (d.digits[static_cast<size_t>(keep)] >= '5') {
            int i = static_cast<int>(n.size()) - 1;
            while (i >= 0 && n[static_cast<size_t>(i)] == '9') n[static_cast<size_t>(i--)] = '0';
            if (i < 0) n.insert(n.begin(), '1');
            else ++n[static_cast<size_t>(i)];
        }
    } else {
        n = d.digits + std::string(static_cast<size_t>(keep - have), '0');
    }
    size_t nz = n.find_first_not_of('0');
    return nz == std::string::npos ? "0" : n.substr(nz);
}

std::string group_thousands(const std::string& digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string fit_right(std::string text, size_t width) {
    size_t n = char_count(text);
    if (n < width) return std::string(width - n, ' ') + text;
    if (n > width) return char_substr(text, n - width);
    return text;
}

// Plain decimal text of a Decimal without trailing zeros.
std::string plain_text(const Decimal& d) {
    std::string out = d.negative ? "-" : "";
    if (d.point <= 0) {
        out += "0.";
        out += std::string(static_cast<size_t>(-d.point), '0');
        out += d.digits;
    } else if (d.point >= static_cast<int>(d.digits.size())) {
        out += d.digits;
        out += std::string(static_cast<size_t>(d.point) - d.digits.size(), '0');
    } else {
        out += d.digits.substr(0, static_cast<size_t>(d.point));
        out += '.';
        out += d.digits.substr(static_cast<size_t>(d.point));
    }
    return out;
}

}  // namespace

std::string format_picture(std::string_view picture, const NumberValue& v) {
    size_t dot = picture.find('.');
    int decimals = dot == std::string_view::npos ? 0 : static_cast<int>(picture.size() - dot - 1);
    bool grouping = picture.substr(0, dot).find(',') != std::string_view::npos;

    Decimal d = decimal_text(v);
    std::string n = scaled_digits(d, decimals);
    bool zero = n == "0";
    if (static_cast<int>(n.size()) < decimals + 1) n.insert(0, static_cast<size_t>(decimals + 1) - n.size(), '0');
    std::string int_part = n.substr(0, n.size() - static_cast<size_t>(decimals));
    std::string out = d.negative && !zero ? "-" : "";
    out += grouping ? group_thousands(int_part) : int_part;
    if (decimals > 0) {
        out += '.';
        out += n.substr(n.size() - static_cast<size_t>(decimals));
    }
    return out;
}

std::string format_right(std::string_view picture, const NumberValue& v) {
    return fit_right(format_picture(picture, v), char_count(picture));
}

std::string format_right(std::string_view picture, const UntypedValue& v) {
    if (v.is_text) return fit_right(v.text, char_count(picture));
    return format_right(picture, NumberValue{NumberValue::Kind::Double, v.number, 0});
}

std::string number_text(const NumberValue& v) {
    Decimal d = decimal_text(v);
    if (d.digits == "0") return "0";
    if (v.kind == NumberValue::Kind::Integer) return plain_text(d);
    // Plain form for 1e-5 <= |x| < 1e7 (Single) or < 1e15 (Double), judged on the rounded value.
    const int plain_limit = v.kind == NumberValue::Kind::Single ? 7 : 15;
    if (d.point >= -4 && d.point <= plain_limit) return plain_text(d);
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out += d.digits.substr(1);
    }
    int exponent = d.point - 1;
    out += exponent < 0 ? "E-" : "E+";
    int mag = std::abs(exponent);
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
}

std::string pad_left(int width, std::string_view text) {
    std::string out(text);
    size_t n = char_count(text);
    if (width > 0 && n < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - n, ' ');
    return out;
}

std::string pad_trim_right(int width, std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    std::string_view trimmed = b == std::string_view::npos ? std::string_view{} : text.substr(b);
    size_t e = trimmed.find_last_not_of(' ');
    trimmed = e == std::string_view::npos ? std::string_view{} : trimmed.substr(0, e + 1);
    long spaces = static_cast<long>(width) - 2 * static_cast<long>(char_count(trimmed));
    std::string out = spaces > 0 ? std::string(static_cast<size_t>(spaces), ' ') : std::string();
    out += trimmed;
    return out;
}

}  // namespace zef
