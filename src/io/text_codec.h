// Text at the file boundaries: the data file and the report are CP932 (Shift_JIS as
// Windows writes it) or UTF-8; inside the program every string is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// CP932 bytes to UTF-8; a byte sequence CP932 does not define becomes U+FFFD.
std::string cp932_to_utf8(std::string_view bytes);

// Where the decoded text and the bytes it came from part: after every character whose UTF-8
// is not as long as its CP932 bytes, the offsets just past it in both. Between two anchors
// (and before the first) every character is one byte in both, so any offset of the text maps
// back to the bytes by the last anchor before it.
struct OffsetAnchor {
    size_t text = 0;
    size_t bytes = 0;
};
std::string cp932_to_utf8(std::string_view bytes, std::vector<OffsetAnchor>& anchors);
// The offset in the bytes of an offset of the decoded text (the anchors of the decoding).
size_t source_offset(const std::vector<OffsetAnchor>& anchors, size_t text_offset);

// UTF-8 to CP932; a character CP932 cannot hold becomes "?", the code page's replacement.
std::string utf8_to_cp932(std::string_view text);
// The same, appended to `out`.
void utf8_to_cp932_append(std::string_view text, std::string& out);

// Number of characters (code points) of a UTF-8 text: the unit of every width rule.
size_t char_count(std::string_view text);

// The text made of the characters [first, first + count) of a UTF-8 text.
std::string char_substr(std::string_view text, size_t first, size_t count = std::string_view::npos);

}  // namespace zef
