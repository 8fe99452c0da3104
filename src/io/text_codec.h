// Text at the file boundaries: the data file and the report are CP932 (Shift_JIS as
// Windows writes it) or UTF-8; inside the program every string is UTF-8.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zef {

// True when the bytes are well-formed UTF-8 (no overlongs, no surrogates).
bool is_valid_utf8(std::string_view bytes);

// CP932 bytes to UTF-8; a byte sequence CP932 does not define becomes U+FFFD.
std::string cp932_to_utf8(std::string_view bytes);

// UTF-8 to CP932; a character CP932 cannot hold becomes "?", the code page's replacement.
std::string utf8_to_cp932(std::string_view text);
// The same, appended to `out`.
void utf8_to_cp932_append(std::string_view text, std::string& out);

// Number of characters (code points) of a UTF-8 text: the unit of every width rule.
size_t char_count(std::string_view text);

// The text made of the characters [first, first + count) of a UTF-8 text.
std::string char_substr(std::string_view text, size_t first, size_t count = std::string_view::npos);

}  // namespace zef
