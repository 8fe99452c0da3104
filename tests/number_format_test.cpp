#include <gtest/gtest.h>

#include "io/number_format.h"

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
        {"###0", single(2.5f), "   3"},          // halves away from zero
        {"###0", single(-2.5f), "  -3"},
        {"##0.#0", single(-0.001f), "  0.00"},   // rounds to zero: no minus sign
        {"#####0", single(150.4f), "   150"},
        {"##,###,###,##0", dbl(1234567890.0), " 1,234,567,890"},
        {"#,##0.##0", dbl(1234.5675), "1,234.568"},
        {"###0.##0", dbl(0.0005), "   0.001"},
        {"###0.##0", dbl(0.00049), "   0.000"},
        {"#####0.#0", dbl(9.999), "    10.00"},   // carry into a new digit
        {"#########0", single(1e9f), "1000000000"},
        {"#########0", single(1e10f), "0000000000"},  // eleven digits: the first is cut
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
