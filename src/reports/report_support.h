// Helpers shared by the result reports: the Single value of a printed expression and a line
// built piece by piece in the state's work line, without temporaries.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/number_format.h"
#include "io/text_codec.h"
#include "state/numeric.h"

namespace zef {

// n copies of the character c.
inline std::string repeat(size_t n, char c) { return std::string(n, c); }

// A report or progress line assembled piece by piece in a buffer of its own: report lines
// are short, and only a line longer than the buffer (a very long name) goes to the heap.
class LineBuilder {
public:
    LineBuilder() = default;
    LineBuilder(const LineBuilder&) = delete;
    LineBuilder& operator=(const LineBuilder&) = delete;

    LineBuilder& text(std::string_view t) {
        std::memcpy(room(t.size()), t.data(), t.size());
        return *this;
    }
    LineBuilder& spaces(size_t n) {
        std::memset(room(n), ' ', n);
        return *this;
    }
    // The text left-aligned in `width` characters (never cut).
    LineBuilder& left(int width, std::string_view t) {
        text(t);
        const size_t n = char_count(t);
        if (width > 0 && n < static_cast<size_t>(width)) spaces(static_cast<size_t>(width) - n);
        return *this;
    }
    // The number right-aligned by its picture.
    template <class T>
    LineBuilder& right(Picture picture, T v) {
        write_right(room(picture.width()), picture, v);
        return *this;
    }
    std::string_view str() const { return spilled_ ? std::string_view(heap_) : std::string_view(local_, size_); }

private:
    // Room for n more characters at the end of the line.
    char* room(size_t n) {
        if (!spilled_ && size_ + n <= sizeof local_) [[likely]] {
            char* at = local_ + size_;
            size_ += n;
            return at;
        }
        return room_on_heap(n);
    }
    [[gnu::noinline]] char* room_on_heap(size_t n) {
        if (!spilled_) {
            heap_.assign(local_, size_);
            spilled_ = true;
        }
        const size_t at = heap_.size();
        heap_.resize(at + n);
        return heap_.data() + at;
    }

    char local_[1024];
    size_t size_ = 0;
    bool spilled_ = false;
    std::string heap_;
};

}  // namespace zef
