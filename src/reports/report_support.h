// Helpers shared by the result reports: the Single value of a printed expression and a line
// built piece by piece in the state's work line, without temporaries.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "io/number_format.h"
#include "state/numeric.h"

namespace zef {

// A printed expression of Single operands (a Single with a Single or a whole-number
// constant) keeps the Single type: it is rounded to float before it is formatted.
inline float single_value(double v, const char* what) {
    if (std::fabs(v) <= static_cast<double>(FLT_MAX)) [[likely]] return static_cast<float>(v);
    return to_single(v, what);  // fails the run
}

// n copies of the character c.
inline std::string repeat(size_t n, char c) { return std::string(n, c); }

// A report or progress line assembled in a reused buffer (the state's work line).
class LineBuilder {
public:
    explicit LineBuilder(std::string& buffer) : s_(buffer) { s_.clear(); }

    LineBuilder& text(std::string_view t) {
        s_ += t;
        return *this;
    }
    LineBuilder& spaces(size_t n) {
        s_.append(n, ' ');
        return *this;
    }
    // The text left-aligned in `width` characters (never cut).
    LineBuilder& left(int width, std::string_view t) {
        append_padded(s_, width, t);
        return *this;
    }
    // The number right-aligned by its picture.
    template <class T>
    LineBuilder& right(Picture picture, T v) {
        append_right(s_, picture, v);
        return *this;
    }
    const std::string& str() const { return s_; }

private:
    std::string& s_;
};

}  // namespace zef
