#include "io/number_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "io/text_codec.h"
#include "state/numeric.h"

namespace zef {

namespace {

// A decimal text: value = 0.d1 d2 d3 ... x 10^point (digits without sign), so `point` is
// the number of digits in front of the decimal point.
struct Decimal {
    bool negative = false;
    // At least one digit; no leading zero unless the value is 0; no trailing zero.
    char digit_buf[24] = {'0'};
    int count = 1;
    std::string_view digits() const { return {digit_buf, static_cast<size_t>(count)}; }
    int point = 1;
};

// Powers of ten as whole numbers, 10^0 to 10^19.
constexpr uint64_t kPow10[20] = {1ULL,
                                 10ULL,
                                 100ULL,
                                 1000ULL,
                                 10000ULL,
                                 100000ULL,
                                 1000000ULL,
                                 10000000ULL,
                                 100000000ULL,
                                 1000000000ULL,
                                 10000000000ULL,
                                 100000000000ULL,
                                 1000000000000ULL,
                                 10000000000000ULL,
                                 100000000000000ULL,
                                 1000000000000000ULL,
                                 10000000000000000ULL,
                                 100000000000000000ULL,
                                 1000000000000000000ULL,
                                 10000000000000000000ULL};

// Powers of ten held exactly in a double: up to 10^22.
constexpr int kMaxExactPower = 22;
constexpr std::array<double, kMaxExactPower + 1> kPowersOfTen = [] {
    std::array<double, kMaxExactPower + 1> t{};
    t[0] = 1;
    for (size_t i = 1; i <= kMaxExactPower; ++i) t[i] = t[i - 1] * 10;
    return t;
}();

// A double as the unevaluated sum of two halves of at most 26 significant bits each
// (Veltkamp's split), so that products of halves are exact.
struct Halves {
    double hi, lo;
};
constexpr Halves split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

constexpr std::array<Halves, kMaxExactPower + 1> split_powers_of_ten() {
    std::array<Halves, kMaxExactPower + 1> t{};
    for (size_t i = 0; i <= kMaxExactPower; ++i) t[i] = split(kPowersOfTen[i]);
    return t;
}

// The rounding error of hi = x x 10^k (0 <= k <= 22): x x 10^k - hi exactly (Dekker's
// product; both factors far from the ends of the range).
inline double product_error(double x, int k, double hi) {
    static constexpr std::array<Halves, kMaxExactPower + 1> powers = split_powers_of_ten();
    const Halves p = powers[static_cast<size_t>(k)];
    const Halves a = split(x);
    return ((a.hi * p.hi - hi) + a.hi * p.lo + a.lo * p.hi) + a.lo * p.lo;
}

// x / 10^k (x < 2^63) rounded to the nearest whole number n, in integer arithmetic, when
// lower <= n < upper; Undecided when x is exactly halfway or the numbers do not fit.
enum class Quotient { Found, Below, Above, Undecided };
inline Quotient divide_to_significant(double x, int k, uint64_t lower, uint64_t upper, uint64_t& n) {
    // x = m x 2^e
    const uint64_t bits = bit_cast<uint64_t>(x);
    uint64_t m = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    int e = static_cast<int>((bits >> 52) & 0x7FF) - 1075;
    uint64_t divisor = kPow10[k];
    if (e >= 0) {
        m <<= e;  // x < 2^63
    } else {
        const int zeros = std::min(-e, std::countr_zero(m));
        m >>= zeros;
        e += zeros;
        if (e < 0 && divisor > (UINT64_MAX >> 1 >> -e)) return Quotient::Undecided;
        divisor <<= -e;
    }
    n = m / divisor;
    if (n < lower) return Quotient::Below;
    if (n >= upper) return Quotient::Above;
    const uint64_t twice_rest = 2 * (m - n * divisor);
    if (twice_rest == divisor) return Quotient::Undecided;
    if (twice_rest > divisor) ++n;
    return Quotient::Found;
}

// The digits of a positive finite x rounded to `significant` (at most 15) digits, as the
// correctly rounded decimal conversion gives them: rounded x 10^(exponent10 - significant + 1),
// with 10^(significant - 1) <= rounded < 10^significant. Exact, in double and integer
// arithmetic alike on every platform: x scaled up by a power of ten held exactly, or
// scaled down by an integer division. A value exactly halfway, and magnitudes out of the
// range of either, return false and take the exact conversion. Inlined into its two
// callers: as a call it took a sixth of the time of a formatted number.
[[gnu::always_inline]] inline bool round_significant(double x, int significant, uint64_t& rounded, int& exponent10) {
    if (!(x >= 1e-15 && x < 0x1p63)) return false;
    // Within one of floor(log10 x); the loop below settles it.
    const uint64_t bits = bit_cast<uint64_t>(x);
    const int e2 = static_cast<int>((bits >> 52) & 0x7FF) - 1023;
    int e10 = (e2 * 78913) >> 18;  // floor(e2 x log10 2) for |e2| < 2^12
    const uint64_t lower = kPow10[significant - 1], upper = kPow10[significant];
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int shift = significant - 1 - e10;
        uint64_t n;
        if (shift >= 0) {
            if (shift > kMaxExactPower) return false;
            const double scaled = x * kPowersOfTen[shift];
            if (scaled < kPowersOfTen[significant - 1]) {
                --e10;
                continue;
            }
            if (scaled >= kPowersOfTen[significant]) {
                ++e10;
                continue;
            }
            // The rounded product keeps to its side of every number a double holds, the
            // halves below 10^15 among them: only a product that came out exactly halfway
            // needs its rounding error to tell. Below 10^15 the signed conversions (one
            // instruction each) hold it.
            const int64_t whole = static_cast<int64_t>(scaled);
            const double fraction = scaled - static_cast<double>(whole);
            n = static_cast<uint64_t>(whole);
            if (fraction > 0.5) {
                ++n;
            } else if (fraction == 0.5) {
                const double error = product_error(x, shift, scaled);
                if (error == 0) return false;
                if (error > 0) ++n;
            }
        } else {
            // x >= 10^significant: divided in whole numbers.
            const Quotient q = divide_to_significant(x, -shift, lower, upper, n);
            if (q == Quotient::Undecided) return false;
            if (q != Quotient::Found) {
                e10 += q == Quotient::Below ? -1 : 1;
                continue;
            }
        }
        if (n == upper) {
            n = lower;
            ++e10;
        }
        rounded = n;
        exponent10 = e10;
        return true;
    }
    return false;
}

bool fast_digits(double x, int significant, Decimal& d) {
    uint64_t n;
    int e10;
    if (!round_significant(x, significant, n, e10)) return false;
    d.count = static_cast<int>(std::to_chars(d.digit_buf, d.digit_buf + sizeof d.digit_buf, n).ptr - d.digit_buf);
    d.point = e10 + 1;
    while (d.count > 1 && d.digit_buf[d.count - 1] == '0') --d.count;
    return true;
}

// The decimal text of the value at the precision of its type.
Decimal decimal_text(const NumberValue& v) {
    Decimal d;
    if (v.kind == NumberValue::Kind::Integer) {
        d.negative = v.integer < 0;
        uint64_t mag = d.negative ? 0 - static_cast<uint64_t>(v.integer) : static_cast<uint64_t>(v.integer);
        d.count = static_cast<int>(std::to_chars(d.digit_buf, d.digit_buf + sizeof d.digit_buf, mag).ptr - d.digit_buf);
        d.point = d.count;
        return d;
    }
    const int significant = v.kind == NumberValue::Kind::Single ? 7 : 15;
    double x = v.real;
    if (v.kind == NumberValue::Kind::Single) x = static_cast<float>(x);
    if (x == 0 || !std::isfinite(x)) return d;
    d.negative = x < 0;
    if (fast_digits(std::fabs(x), significant, d)) return d;
    // The correctly rounded conversion, "d.dddddde+XX".
    char buf[64];
    const auto r = v.kind == NumberValue::Kind::Single
                       ? fmt::format_to_n(buf, sizeof buf, "{:.{}e}", std::fabs(static_cast<float>(x)), significant - 1)
                       : fmt::format_to_n(buf, sizeof buf, "{:.{}e}", std::fabs(x), significant - 1);
    std::string_view s(buf, static_cast<size_t>(r.out - buf));
    size_t e = s.find('e');
    d.count = 0;
    for (size_t i = 0; i < e; ++i)
        if (s[i] != '.') d.digit_buf[d.count++] = s[i];
    int exponent = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
    d.point = exponent + 1;
    while (d.count > 1 && d.digit_buf[d.count - 1] == '0') --d.count;
    return d;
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
        out += d.digits();
    } else if (d.point >= d.count) {
        out += d.digits();
        out += std::string(static_cast<size_t>(d.point - d.count), '0');
    } else {
        out += d.digits().substr(0, static_cast<size_t>(d.point));
        out += '.';
        out += d.digits().substr(static_cast<size_t>(d.point));
    }
    return out;
}

}  // namespace

namespace {

// Writes the value formatted with the picture's shape into buf (room for any value) and
// returns its length: the magnitude rounded to the decimals (halves away from zero) on the
// decimal text, the integer digits grouped when asked, a minus sign unless it rounds to 0.

// n / 10^k rounded half up, 1 <= k <= 18. The divisors are constants, so that no division
// instruction is needed.
inline uint64_t divide_rounding(uint64_t n, int k) {
    // clang-format off
    switch (k) {
#define ZEF_DIVIDE_CASE(K) \
    case K: return (n + kPow10[K] / 2) / kPow10[K];
        ZEF_DIVIDE_CASE(1) ZEF_DIVIDE_CASE(2) ZEF_DIVIDE_CASE(3) ZEF_DIVIDE_CASE(4) ZEF_DIVIDE_CASE(5)
        ZEF_DIVIDE_CASE(6) ZEF_DIVIDE_CASE(7) ZEF_DIVIDE_CASE(8) ZEF_DIVIDE_CASE(9) ZEF_DIVIDE_CASE(10)
        ZEF_DIVIDE_CASE(11) ZEF_DIVIDE_CASE(12) ZEF_DIVIDE_CASE(13) ZEF_DIVIDE_CASE(14) ZEF_DIVIDE_CASE(15)
        ZEF_DIVIDE_CASE(16) ZEF_DIVIDE_CASE(17) ZEF_DIVIDE_CASE(18)
#undef ZEF_DIVIDE_CASE
        default: return 0;
    }
    // clang-format on
}

// The common case in integer arithmetic: the value's decimal text is n x 10^exponent (n below
// 10^15); rounded to the picture's decimals it is m x 10^-decimals. The text is written
// backwards so that it ends just before `end`; returns its start, or nullptr when m would
// not fit and the general path must do it.
inline char* format_scaled(char* end, const Picture& p, bool negative, uint64_t n, int exponent) {
    const int decimals = p.decimals();
    const int k = exponent + decimals;
    uint64_t m;
    if (k >= 0) {
        if (k > 3) return nullptr;  // n x 10^3 still fits; larger magnitudes take the general path
        m = n * kPow10[k];
    } else if (-k > 18) {
        m = 0;
    } else {
        m = divide_rounding(n, -k);  // the dropped part's first digit decides, halves away from zero
    }
    // Digits from the right, two at a time where no point or separator falls between them.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* at = end;
    uint64_t r = m;
    int left = decimals;
    while (left >= 2) {
        const uint64_t q = r / 100;
        const size_t pair = static_cast<size_t>(r - q * 100) * 2;
        *--at = kPairs[pair + 1];
        *--at = kPairs[pair];
        r = q;
        left -= 2;
    }
    if (left == 1) {
        const uint64_t q = r / 10;
        *--at = static_cast<char>('0' + (r - q * 10));
        r = q;
    }
    if (decimals > 0) *--at = '.';
    // At least one integer digit; a comma between groups of three when the picture groups.
    if (!p.grouping()) {
        while (r >= 100) {
            const uint64_t q = r / 100;
            const size_t pair = static_cast<size_t>(r - q * 100) * 2;
            *--at = kPairs[pair + 1];
            *--at = kPairs[pair];
            r = q;
        }
        if (r >= 10) {
            const size_t pair = static_cast<size_t>(r) * 2;
            *--at = kPairs[pair + 1];
            *--at = kPairs[pair];
        } else {
            *--at = static_cast<char>('0' + r);
        }
    } else {
        int in_group = 0;
        do {
            if (in_group == 3) {
                *--at = ',';
                in_group = 0;
            }
            const uint64_t q = r / 10;
            *--at = static_cast<char>('0' + (r - q * 10));
            r = q;
            ++in_group;
        } while (r != 0);
    }
    if (negative && m != 0) *--at = '-';
    return at;
}

// The fast path of format_into, for integers and for values whose decimal text the scaled
// rounding gives; nullptr when the general path must do it.
inline char* format_fast(char* end, const Picture& p, const NumberValue& v) {
    if (v.kind == NumberValue::Kind::Integer) {
        if (v.integer <= -static_cast<int64_t>(kPow10[15]) || v.integer >= static_cast<int64_t>(kPow10[15]))
            return nullptr;
        const bool negative = v.integer < 0;
        return format_scaled(end, p, negative, static_cast<uint64_t>(negative ? -v.integer : v.integer), 0);
    }
    const int significant = v.kind == NumberValue::Kind::Single ? 7 : 15;
    double x = v.real;
    if (v.kind == NumberValue::Kind::Single) x = static_cast<float>(x);
    if (!std::isfinite(x)) return nullptr;
    if (x == 0) return format_scaled(end, p, false, 0, 0);
    uint64_t n;
    int e10;
    if (!round_significant(std::fabs(x), significant, n, e10)) return nullptr;
    return format_scaled(end, p, x < 0, n, e10 - (significant - 1));
}

// The general path: any value, from its decimal text.
size_t format_into(char* buf, const Picture& p, const NumberValue& v) {
    const Decimal d = decimal_text(v);
    const int decimals = p.decimals();
    // The digits of round(|value| x 10^decimals), most significant first, with room in front
    // for the zeros that give a magnitude below 1 its integer digit.
    char storage[480];
    char* const scaled = storage + 64;
    int len = 0;
    const int keep = d.point + decimals;
    const int have = d.count;
    if (keep >= 0) {
        if (keep < have) {
            std::memcpy(scaled, d.digit_buf, static_cast<size_t>(keep));
            len = keep;
            if (d.digit_buf[keep] >= '5') {
                int i = len - 1;
                while (i >= 0 && scaled[i] == '9') scaled[i--] = '0';
                if (i < 0) {
                    std::memmove(scaled + 1, scaled, static_cast<size_t>(len));
                    scaled[0] = '1';
                    ++len;
                } else {
                    ++scaled[i];
                }
            }
        } else {
            std::memcpy(scaled, d.digit_buf, static_cast<size_t>(have));
            std::memset(scaled + have, '0', static_cast<size_t>(keep - have));
            len = keep;
        }
    }
    int first = 0;
    while (first < len && scaled[first] == '0') ++first;
    const bool zero = first == len;
    // At least one integer digit: pad the significant digits with zeros in front.
    const int significant = len - first;
    const int width = significant < decimals + 1 ? decimals + 1 : significant;
    char* digits = scaled + first - (width - significant);
    if (width > significant) std::memset(digits, '0', static_cast<size_t>(width - significant));

    size_t out = 0;
    if (d.negative && !zero) buf[out++] = '-';
    const int int_len = width - decimals;
    for (int i = 0; i < int_len; ++i) {
        if (p.grouping() && i > 0 && (int_len - i) % 3 == 0) buf[out++] = ',';
        buf[out++] = digits[i];
    }
    if (decimals > 0) {
        buf[out++] = '.';
        std::memcpy(buf + out, digits + int_len, static_cast<size_t>(decimals));
        out += static_cast<size_t>(decimals);
    }
    return out;
}

}  // namespace

size_t write_right(char* out, Picture picture, const NumberValue& v) {
    // Pictures are ASCII: their width is their length, and the result is ASCII too. The text
    // is right-aligned at the end of buf; a longer one keeps its last `width` characters.
    const size_t width = picture.width();
    char buf[600];
    char* const end = buf + sizeof buf;
    const char* start = width < 64 ? format_fast(end, picture, v) : nullptr;
    size_t n;
    if (start != nullptr) {
        n = static_cast<size_t>(end - start);
    } else {
        n = format_into(buf, picture, v);
        std::memmove(end - n, buf, n);
        start = end - n;
    }
    if (n >= width) {
        std::memcpy(out, end - width, width);
    } else {
        std::memset(out, ' ', width - n);
        std::memcpy(out + (width - n), start, n);
    }
    return width;
}

void append_right(std::string& out, Picture picture, const NumberValue& v) {
    const size_t at = out.size();
    out.resize(at + picture.width());
    write_right(out.data() + at, picture, v);
}

std::string format_right(Picture picture, const NumberValue& v) {
    std::string out;
    append_right(out, picture, v);
    return out;
}

std::string format_right(Picture picture, const UntypedValue& v) {
    if (v.is_text) return fit_right(v.text, picture.width());
    return format_right(picture, NumberValue{NumberValue::Kind::Double, v.number, 0});
}

std::string number_text(const NumberValue& v) {
    Decimal d = decimal_text(v);
    if (d.digits() == "0") return "0";
    if (v.kind == NumberValue::Kind::Integer) return plain_text(d);
    // Plain form for 1e-5 <= |x| < 1e7 (Single) or < 1e15 (Double), judged on the rounded value.
    const int plain_limit = v.kind == NumberValue::Kind::Single ? 7 : 15;
    if (d.point >= -4 && d.point <= plain_limit) return plain_text(d);
    std::string out = d.negative ? "-" : "";
    out += d.digit_buf[0];
    if (d.count > 1) {
        out += '.';
        out += d.digits().substr(1);
    }
    int exponent = d.point - 1;
    out += exponent < 0 ? "E-" : "E+";
    int mag = std::abs(exponent);
    if (mag < 10) out += '0';
    out += std::to_string(mag);
    return out;
}

void append_padded(std::string& out, int width, std::string_view text) {
    out += text;
    size_t n = char_count(text);
    if (width > 0 && n < static_cast<size_t>(width)) out.append(static_cast<size_t>(width) - n, ' ');
}

std::string pad_left(int width, std::string_view text) {
    std::string out;
    append_padded(out, width, text);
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
