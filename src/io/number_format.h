// Number pictures and the alignment routines of echo and report lines.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

namespace zef {

// A number as the formatting routines see it: its kind decides how many significant
// digits its decimal text has (Single 7, Double 15, integers exactly).
struct NumberValue {
    enum class Kind { Integer, Single, Double } kind;
    double real = 0;      // Single or Double value
    int64_t integer = 0;  // Integer value
};

// The untyped slot of the control parameters: a number or a text, whichever it read as.
struct UntypedValue {
    bool is_text = false;
    double number = 0;  // a number read into the untyped slot is held as a Double
    std::string text;
};

// A number picture such as "####0.##0": its width (one character a placeholder), the digits
// after its point and whether it groups the integer digits. Literal pictures are read at
// compile time.
class Picture {
public:
    constexpr Picture(const char* text) : Picture(std::string_view(text)) {}
    constexpr Picture(std::string_view text) : width_(text.size()) {
        const size_t dot = text.find('.');
        decimals_ = dot == std::string_view::npos ? 0 : static_cast<int>(text.size() - dot - 1);
        if (decimals_ > 60) decimals_ = 60;  // the program's pictures have at most 3
        grouping_ = text.substr(0, dot).find(',') != std::string_view::npos;
    }
    constexpr size_t width() const { return width_; }
    constexpr int decimals() const { return decimals_; }
    constexpr bool grouping() const { return grouping_; }

private:
    size_t width_;
    int decimals_ = 0;
    bool grouping_ = false;
};

// The value formatted with the picture, right-aligned in a field as wide as the picture;
// a longer result keeps only its last characters (high digits and sign are cut, no mark).
std::string format_right(Picture picture, const NumberValue& v);
inline std::string format_right(Picture picture, float v) {
    return format_right(picture, NumberValue{NumberValue::Kind::Single, v, 0});
}
inline std::string format_right(Picture picture, double v) {
    return format_right(picture, NumberValue{NumberValue::Kind::Double, v, 0});
}
template <std::integral T>
std::string format_right(Picture picture, T v) {
    return format_right(picture, NumberValue{NumberValue::Kind::Integer, 0, static_cast<int64_t>(v)});
}
// A text in the untyped slot is shown as it stands, aligned like a number.
std::string format_right(Picture picture, const UntypedValue& v);

// The text of a number joined to other text without a picture: no blanks, "-" for a
// negative value, 7 (Single) or 15 (Double) significant digits, no trailing zeros,
// exponent form outside the plain range ("1.234568E+07", "3.2E-07").
std::string number_text(const NumberValue& v);
inline std::string number_text(float v) { return number_text(NumberValue{NumberValue::Kind::Single, v, 0}); }
inline std::string number_text(double v) { return number_text(NumberValue{NumberValue::Kind::Double, v, 0}); }
template <std::integral T>
std::string number_text(T v) {
    return number_text(NumberValue{NumberValue::Kind::Integer, 0, static_cast<int64_t>(v)});
}

// The same written into `out`, which has room for picture.width() characters; returns that width.
size_t write_right(char* out, Picture picture, const NumberValue& v);
inline size_t write_right(char* out, Picture picture, float v) {
    return write_right(out, picture, NumberValue{NumberValue::Kind::Single, v, 0});
}
inline size_t write_right(char* out, Picture picture, double v) {
    return write_right(out, picture, NumberValue{NumberValue::Kind::Double, v, 0});
}
template <std::integral T>
size_t write_right(char* out, Picture picture, T v) {
    return write_right(out, picture, NumberValue{NumberValue::Kind::Integer, 0, static_cast<int64_t>(v)});
}

// The same appended to `out`, for lines built piece by piece without temporaries.
void append_right(std::string& out, Picture picture, const NumberValue& v);
inline void append_right(std::string& out, Picture picture, float v) {
    append_right(out, picture, NumberValue{NumberValue::Kind::Single, v, 0});
}
inline void append_right(std::string& out, Picture picture, double v) {
    append_right(out, picture, NumberValue{NumberValue::Kind::Double, v, 0});
}
template <std::integral T>
void append_right(std::string& out, Picture picture, T v) {
    append_right(out, picture, NumberValue{NumberValue::Kind::Integer, 0, static_cast<int64_t>(v)});
}

// The text followed by spaces up to `width` characters; a longer text is returned whole.
std::string pad_left(int width, std::string_view text);
// The same appended to `out`.
void append_padded(std::string& out, int width, std::string_view text);

// The text without leading and trailing spaces, preceded by (width - 2 x its characters)
// spaces: right-aligns full-width text in `width` display columns.
std::string pad_trim_right(int width, std::string_view text);

}  // namespace zef
