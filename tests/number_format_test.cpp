#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "export/decimal_text.h"
#include "io/data_file.h"
#include "io/number_format.h"
#include "state/numeric.h"

using namespace zef;

namespace {

NumberValue single(float v) { return {NumberValue::Kind::Single, v, 0}; }
NumberValue dbl(double v) { return {NumberValue::Kind::Double, v, 0}; }
NumberValue integer(int64_t v) { return {NumberValue::Kind::Integer, 0, v}; }

struct PictureCase {
    const char* picture;
    NumberValue value;
    const char* expected;
};

TEST(FormatRight, PictureTable) {
    const PictureCase cases[] = {
        {"####0.#0", single(3), "    3.00"},
        {"####0.#0", single(12.345f), "   12.35"},
        {"####0.#0", dbl(12.345), "   12.35"},
        {"####0.#0", single(-0.5f), "   -0.50"},
        {"####0.#0", integer(1234567), "34567.00"},  // cut to the last eight characters
        {"##0,##0", integer(1234), "  1,234"},
        {"##0,##0", integer(1234567), "234,567"},
        {"#0.##0", single(0.001f), " 0.001"},
        {"#0.##0", integer(2), " 2.000"},
        {"###0", integer(99999), "9999"},
        {"0", integer(7), "7"},
        {"#0", integer(123), "23"},
        {"##0.#0", single(0.055f), "  0.06"},  // the decimal text 0.055, not the stored binary value
        {"####,##0", single(12345), "  12,345"},
        {"###0.0", single(2.5f), "   2.5"},
        {"###0", single(2.5f), "   3"},  // halves away from zero
        {"###0", single(-2.5f), "  -3"},
        {"##0.#0", single(-0.001f), "  0.00"},  // rounds to zero: no minus sign
        {"#####0", single(150.4f), "   150"},
        {"##,###,###,##0", dbl(1234567890.0), " 1,234,567,890"},
        {"#,##0.##0", dbl(1234.5675), "1,234.568"},
        {"###0.##0", dbl(0.0005), "   0.001"},
        {"###0.##0", dbl(0.00049), "   0.000"},
        {"#####0.#0", dbl(9.999), "    10.00"},  // carry into a new digit
        {"#########0", single(1e9f), "1000000000"},
        {"#########0", single(1e10f), "0000000000"},         // eleven digits: the first is cut
        {"######0.#0", single(16777217.0f), "16777220.00"},  // 7 significant digits of a Single
        {"######0.#0", dbl(16777217.0), "16777217.00"},
    };
    for (const auto& c : cases) {
        std::string width_expected = c.expected;
        if (width_expected.size() > std::string(c.picture).size())
            width_expected = width_expected.substr(width_expected.size() - std::string(c.picture).size());
        EXPECT_EQ(format_right(c.picture, c.value), width_expected) << c.picture << " " << c.expected;
    }
}

TEST(FormatRight, TypeOverloadsKeepTheirPrecision) {
    // 0.1f as a Single is 0.1 at 7 digits; as a Double the same float shows its binary error.
    EXPECT_EQ(format_right("#0.##0", 0.1f), " 0.100");
    EXPECT_EQ(number_text(static_cast<double>(0.1f)), "0.100000001490116");
    EXPECT_EQ(format_right("###0", 42), "  42");
    EXPECT_EQ(format_right("###0", int16_t{-7}), "  -7");
}

TEST(FormatRight, UntypedTextStandsAsItIs) {
    UntypedValue text;
    text.is_text = true;
    text.text = "ab";
    EXPECT_EQ(format_right("###0", text), "  ab");
    UntypedValue empty;
    empty.is_text = true;
    EXPECT_EQ(format_right("###0", empty), "    ");
    UntypedValue number;
    number.number = 12;
    EXPECT_EQ(format_right("###0", number), "  12");
}

TEST(NumberText, Forms) {
    const std::pair<NumberValue, const char*> cases[] = {
        {integer(0), "0"},
        {single(0), "0"},
        {single(1), "1"},
        {single(12.5f), "12.5"},
        {single(0.75f), "0.75"},
        {single(-3.25f), "-3.25"},
        {single(0.00009f), "0.00009"},
        {single(0.00001f), "0.00001"},
        {single(10), "10"},
        {single(9999999), "9999999"},
        {single(12345678), "1.234568E+07"},
        {single(1e7f), "1E+07"},
        {single(3.2e-7f), "3.2E-07"},
        {single(-0.000001f), "-1E-06"},
        {single(0.1f), "0.1"},
        {dbl(0.1 + 0.2), "0.3"},
        {dbl(123456789012345.0), "123456789012345"},
        {dbl(1e15), "1E+15"},
        {dbl(-2.5e-9), "-2.5E-09"},
        {integer(-123456789012), "-123456789012"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(number_text(value), expected) << expected;
}

TEST(Padding, LeftAndTrimRight) {
    EXPECT_EQ(pad_left(5, "ab"), "ab   ");
    EXPECT_EQ(pad_left(2, "abcd"), "abcd");
    EXPECT_EQ(pad_left(6, "節点"), "節点    ");  // widths count characters
    EXPECT_EQ(pad_trim_right(10, " 土 "), "        土");
    EXPECT_EQ(pad_trim_right(10, "ABCDE"), "ABCDE");
    EXPECT_EQ(pad_trim_right(10, "ABCDEF"), "ABCDEF");
    EXPECT_EQ(pad_trim_right(10, "　砂"), "      　砂");  // a full-width space is not trimmed
}

}  // namespace

namespace {

// The pictures' rule spelled out on the exact decimal conversion: the value's text at 7
// (Single) or 15 (Double) significant digits, rounded half away from zero at the picture's
// decimals, grouped, right-aligned and cut to the width.
std::string reference_format(const char* picture, bool is_single, double x) {
    const std::string pic = picture;
    const size_t dot = pic.find('.');
    const int decimals = dot == std::string::npos ? 0 : static_cast<int>(pic.size() - dot - 1);
    const bool grouping = pic.substr(0, dot).find(',') != std::string::npos;
    char buf[64];
    auto r = is_single
                 ? std::to_chars(buf, buf + 64, std::fabs(static_cast<float>(x)), std::chars_format::scientific, 6)
                 : std::to_chars(buf, buf + 64, std::fabs(x), std::chars_format::scientific, 14);
    std::string text(buf, r.ptr);
    const size_t e = text.find('e');
    std::string digits;
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.') digits += text[i];
    int point = std::stoi(text.substr(e + 1)) + 1;
    if (x == 0) digits = "0", point = 1;
    // Digits of round(|x| x 10^decimals).
    const int keep = point + decimals;
    std::string n;
    if (keep >= 0) {
        n = digits.substr(0, static_cast<size_t>(std::min<int>(keep, static_cast<int>(digits.size()))));
        while (static_cast<int>(n.size()) < keep) n += '0';
        if (keep < static_cast<int>(digits.size()) && digits[static_cast<size_t>(keep)] >= '5') {
            int i = static_cast<int>(n.size()) - 1;
            while (i >= 0 && n[static_cast<size_t>(i)] == '9') n[static_cast<size_t>(i--)] = '0';
            if (i < 0) n.insert(n.begin(), '1');
            else ++n[static_cast<size_t>(i)];
        }
    }
    while (n.size() > 1 && n[0] == '0') n.erase(0, 1);
    if (n.empty()) n = "0";
    const bool zero = n.find_first_not_of('0') == std::string::npos;
    while (static_cast<int>(n.size()) < decimals + 1) n.insert(n.begin(), '0');
    std::string whole = n.substr(0, n.size() - static_cast<size_t>(decimals));
    std::string out = (x < 0 && !zero) ? "-" : "";
    for (size_t i = 0; i < whole.size(); ++i) {
        if (grouping && i > 0 && (whole.size() - i) % 3 == 0) out += ',';
        out += whole[i];
    }
    if (decimals > 0) out += "." + n.substr(n.size() - static_cast<size_t>(decimals));
    if (out.size() < pic.size()) out.insert(0, pic.size() - out.size(), ' ');
    return out.substr(out.size() - pic.size());
}

}  // namespace

// The integer fast path of the formatting against the rule on the exact decimal text, over
// magnitudes from 1e-9 to 1e12, values next to halves of the last printed digit, and halves
// of the seventh significant digit.
TEST(FormatRight, AgreesWithTheExactDecimalText) {
    const char* pictures[] = {"####0.##0", "###0.#0",        "##,##0", "####,##0",  "#0.##0",
                              "###0.0",    "##,###,###,##0", "###0",   "#####0.##0"};
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    std::uniform_int_distribution<int> exponent(-9, 12);
    std::vector<double> values = {0.0005,  0.0015,    2.5,        0.055, 12.345,    1234567.5, 0.1234565,
                                  99.9995, 999999.95, 0.00049999, 5e-4,  9999999.5, 1e-9,      123456789012.0};
    for (int k = 0; k < 20000; ++k) {
        double v = mantissa(random) * std::pow(10.0, exponent(random));
        if (k % 3 == 0) v = std::round(v * 1000) / 1000 + 0.0005;  // next to a half at three decimals
        values.push_back(k % 2 ? -v : v);
    }
    for (double v : values)
        for (const char* p : pictures) {
            const float f = static_cast<float>(v);
            ASSERT_EQ(format_right(p, f), reference_format(p, true, f)) << p << " Single " << v;
            ASSERT_EQ(format_right(p, v), reference_format(p, false, v)) << p << " Double " << v;
        }
}

namespace {

// A picture that shows every significant digit of a value of magnitude 10^e10: 7 of a
// Single, 15 of a Double ("0.##0" for 1.23 as a Single is "0.#####0").
std::string picture_of_digits(int significant, int e10) {
    const int decimals = std::max(0, significant - 1 - e10);
    std::string p = std::string(static_cast<size_t>(std::max(e10, 0)) + 1, '#');
    p.back() = '0';
    if (decimals > 0) p += "." + std::string(static_cast<size_t>(decimals - 1), '#') + "0";
    return p;
}

// Values next to the half of their last significant digit (the decimal halves nearest as a
// Single or Double, and their neighbours), values held exactly halfway, and magnitudes from
// 10^significant up, which are divided rather than scaled up.
std::vector<double> near_halves(bool single) {
    const int significant = single ? 7 : 15;
    std::vector<double> values =
        single ? std::vector<double>{1234567.5, 4194303.5, 0.5, 8388607.5}
               : std::vector<double>{
                     123456789012345.5, 100000000000000.5, 999999999999999.5, 4503599627370495.5, 1e19, 5e19, 0x1p63};
    std::mt19937_64 random(single ? 7 : 15);
    std::uniform_int_distribution<uint64_t> digits(0, 999999999999999ULL);
    std::uniform_int_distribution<int> exponent(-15, 18);
    for (int k = 0; k < 20000; ++k) {
        // significant + 1 digits ending in 5, as a text read exactly.
        uint64_t m = digits(random) % 1000000000000000ULL;
        if (single) m %= 10000000ULL;
        std::string text = std::to_string(m + (single ? 10000000ULL : 1000000000000000ULL)) + "5";
        text += "e" + std::to_string(exponent(random) - significant);
        double x = 0;
        std::from_chars(text.data(), text.data() + text.size(), x);
        if (single) x = static_cast<float>(x);
        const double inf = HUGE_VAL;
        values.push_back(x);
        values.push_back(single ? std::nextafter(static_cast<float>(x), static_cast<float>(inf))
                                : std::nextafter(x, inf));
        values.push_back(single ? std::nextafter(static_cast<float>(x), 0.0f) : std::nextafter(x, 0.0));
        // Large magnitudes, whole or not.
        values.push_back(std::ldexp(static_cast<double>(digits(random)), exponent(random) + 20));
    }
    return values;
}

}  // namespace

// The significant digits of the decimal text (7 of a Single, 15 of a Double) are those of the
// exact conversion: next to halves, exactly halfway, and at magnitudes from 10^-15 to 10^19.
TEST(FormatRight, SignificantDigitsAsTheExactConversion) {
    for (const bool single : {true, false})
        for (double v : near_halves(single)) {
            if (single) v = static_cast<float>(v);
            if (!(v > 0) || !std::isfinite(v)) continue;
            const std::string p = picture_of_digits(single ? 7 : 15, static_cast<int>(std::floor(std::log10(v))));
            const NumberValue value = single ? NumberValue{NumberValue::Kind::Single, v, 0} : dbl(v);
            ASSERT_EQ(format_right(Picture(p), value), reference_format(p.c_str(), single, v))
                << (single ? "Single " : "Double ") << ::testing::PrintToString(v) << " with " << p;
        }
}

namespace {

std::string std_shortest(double v) {
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
template <class T>
std::string std_fixed(T v) {
    char buf[512];
    std::string s(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed).ptr);
    if (s.find('.') != std::string::npos) {
        s.erase(s.find_last_not_of('0') + 1);
        if (s.back() == '.') s.pop_back();
    }
    return s == "-0" ? "0" : s;
}

// Values of every order of magnitude, whole numbers, halves and the ends of both ranges.
std::vector<double> conversion_values() {
    std::vector<double> values = {0.0,  -0.0,           1.0,      0.1,
                                  1e5,  123456789012.0, 3e9,      0.001,
                                  1e-5, 1.5e300,        5e-324,   1.7976931348623157e308,
                                  1e16, 1e15,           1e21,     1e22,
                                  0.5,  100000.0,       2.5e-308, static_cast<double>(24.519001f)};
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int> exponent(-320, 308);
    std::uniform_real_distribution<double> mantissa(1.0, 10.0);
    for (int k = 0; k < 20000; ++k) {
        const double v = mantissa(random) * std::pow(10.0, exponent(random));
        values.push_back(k % 2 ? -v : v);
        values.push_back(std::round(v));
    }
    return values;
}

}  // namespace

// The conversions of the program ({fmt} and fast_float, the same in every build) give what
// the C++ library's to_chars and from_chars give.
TEST(NumberConversion, ShortestTextsAsTheLibrary) {
    for (const double v : conversion_values()) {
        ASSERT_EQ(zef::shortest_text(v), std_shortest(v)) << std_shortest(v);
        if (std::isfinite(v)) {
            ASSERT_EQ(zef::decimal_text(v), std_fixed(v)) << std_shortest(v);
        }
        const float f = static_cast<float>(v);
        if (std::isfinite(f)) {
            ASSERT_EQ(zef::decimal_text(f), std_fixed(f)) << std_shortest(v);
        }
    }
    EXPECT_EQ(zef::shortest_text(HUGE_VAL), "inf");
    EXPECT_EQ(zef::shortest_text(-HUGE_VAL), "-inf");
    EXPECT_EQ(zef::shortest_text(NAN), "nan");
}

TEST(NumberConversion, ParsesAsTheLibrary) {
    for (const double v : conversion_values()) {
        if (!std::isfinite(v)) continue;  // a data file has no "inf"
        for (const std::string& text : {std_shortest(v), std_shortest(v) + "9", std_fixed(v)}) {
            double expected = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
            bool overflow = false;
            const double got = zef::parse_leading_number(text, nullptr, &overflow);
            if (r.ec == std::errc::result_out_of_range) {
                // Beyond the range of a double: infinite, and an overflow, or 0.
                EXPECT_EQ(overflow, std::isinf(got)) << text;
                EXPECT_TRUE(std::isinf(got) || got == 0) << text;
            } else {
                ASSERT_EQ(zef::bit_cast<uint64_t>(got), zef::bit_cast<uint64_t>(expected)) << text;
                EXPECT_FALSE(overflow);
            }
        }
    }
    // Beyond the range, by the magnitude the text says.
    const struct {
        const char* text;
        double value;
        bool overflow;
    } edges[] = {{"1e309", HUGE_VAL, true}, {"-1e309", -HUGE_VAL, true}, {"1e-400", 0, false},
                 {"-1e-400", 0, false},     {"0e999", 0, false},         {"-0", -0.0, false}};
    for (const auto& e : edges) {
        bool overflow = false;
        const double got = zef::parse_leading_number(e.text, nullptr, &overflow);
        EXPECT_EQ(zef::bit_cast<uint64_t>(got), zef::bit_cast<uint64_t>(e.value)) << e.text;
        EXPECT_EQ(overflow, e.overflow) << e.text;
    }
}
