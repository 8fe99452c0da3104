#include "io/text_codec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace zef {

namespace {

// The code point of the well-formed UTF-8 sequence at the start of `s` and its length, or
// length 0 when the sequence is not well-formed.
uint32_t utf8_point(std::string_view s, size_t& len) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    len = 0;
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
        len = 1;
        return c;
    } else if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07u;
    } else return 0;
    if (n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[k]);
        if ((t & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (t & 0x3Fu);
    }
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    len = n;
    return cp;
}

// The end of the run of ASCII bytes that starts at `i`, read eight bytes at a time: ASCII is
// the same in CP932 and UTF-8.
size_t ascii_run_end(std::string_view text, size_t i) {
    const size_t n = text.size();
    while (i + 8 <= n) {
        uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        if (word & 0x8080808080808080ULL) break;
        i += 8;
    }
    while (i < n && static_cast<unsigned char>(text[i]) < 0x80) ++i;
    return i;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
    size_t len = 0;
    for (size_t i = 0; i < s.size(); i += len) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            len = ascii_run_end(s, i) - i;
            continue;
        }
        utf8_point(s.substr(i), len);
        if (len == 0) return false;
    }
    return true;
}

namespace {

// The code page as a table: CP932 code (one byte, or lead byte << 8 | second byte) to code
// point and back, made once from the generated runs (cp932_table.inc).
struct Cp932Run {
    uint16_t code;
    uint16_t count;
    uint16_t first_point;
};
struct Cp932Exception {
    uint16_t point;
    uint16_t code;
};
#include "io/cp932_table.inc"

constexpr uint16_t kNoCharacter = 0xFFFF;  // not a CP932 character, nor the code of one

class Cp932Table {
public:
    Cp932Table() : to_unicode_(0x10000, kNoCharacter), to_cp932_(0x10000, 0) {
        size_t listed = 0;
        for (const Cp932Run& run : kCp932Runs)
            for (uint32_t k = 0; k < run.count; ++k) {
                const uint16_t point =
                    run.first_point != 0 ? static_cast<uint16_t>(run.first_point + k) : kCp932Points[listed++];
                const uint16_t code = static_cast<uint16_t>(run.code + k);
                to_unicode_[code] = point;
                to_cp932_[point] = code;  // of several codes for one character the last one
            }
        for (const Cp932Exception& e : kCp932EncodeExceptions) to_cp932_[e.point] = e.code;
    }

    // The code point of a one- or two-byte code, or kNoCharacter.
    uint16_t point(uint32_t code) const { return to_unicode_[code]; }
    // Whether the byte stands for a character of its own.
    bool single(unsigned char byte) const { return to_unicode_[byte] != kNoCharacter; }
    // The code of a code point that is not ASCII (0: none).
    uint16_t code(uint32_t point) const { return to_cp932_[point]; }

private:
    std::vector<uint16_t> to_unicode_;
    std::vector<uint16_t> to_cp932_;
};

const Cp932Table& cp932_table() {
    static const Cp932Table table;
    return table;
}

size_t utf8_sequence_length(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return len > s.size() ? s.size() : len;
}

// Bytes to replace by one U+FFFD: a lead byte takes its trail byte with it only when that
// byte can be a trail byte, so that a line end or an ASCII character after a stray lead
// byte is kept.
size_t cp932_sequence_length(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead || s.size() < 2) return 1;
    unsigned char t = static_cast<unsigned char>(s[1]);
    bool trail = (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC);
    return trail ? 2 : 1;
}

void append_utf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

namespace {

template <class OnCharacter>
std::string decode_cp932(std::string_view bytes, OnCharacter on_character) {
    const Cp932Table& table = cp932_table();
    std::string out;
    out.reserve(bytes.size() * 3 / 2 + 8);
    size_t i = 0;
    while (i < bytes.size()) {
        const size_t start = i, written = out.size();
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            const size_t end = ascii_run_end(bytes, i);
            out.append(bytes.data() + i, end - i);
            i = end;
            continue;
        }
        if (table.single(c)) {
            append_utf8(table.point(c), out);
            ++i;
        } else if (const uint16_t cp = i + 1 < bytes.size() ? table.point(static_cast<uint32_t>(c) << 8 |
                                                                          static_cast<unsigned char>(bytes[i + 1]))
                                                            : kNoCharacter;
                   cp != kNoCharacter) {
            append_utf8(cp, out);
            i += 2;
        } else {
            // Not a character of the code page.
            out += "\xEF\xBF\xBD";
            i += cp932_sequence_length(bytes.substr(i));
        }
        on_character(i - start, out.size() - written, out.size(), i);
    }
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
    return decode_cp932(bytes, [](size_t, size_t, size_t, size_t) {});
}

std::string cp932_to_utf8(std::string_view bytes, std::vector<OffsetAnchor>& anchors) {
    anchors.clear();
    return decode_cp932(bytes, [&](size_t in, size_t out, size_t text_end, size_t bytes_end) {
        if (in != out) anchors.push_back({text_end, bytes_end});
    });
}

size_t source_offset(const std::vector<OffsetAnchor>& anchors, size_t text_offset) {
    auto after = std::upper_bound(anchors.begin(), anchors.end(), text_offset,
                                  [](size_t offset, const OffsetAnchor& a) { return offset < a.text; });
    if (after == anchors.begin()) return text_offset;
    const OffsetAnchor& a = *(after - 1);
    return a.bytes + (text_offset - a.text);
}

std::string utf8_to_cp932(std::string_view text) {
    std::string out;
    utf8_to_cp932_append(text, out);
    return out;
}

void utf8_to_cp932_append(std::string_view text, std::string& out) {
    // Report lines are mostly ASCII with a few Japanese characters: ASCII is copied in runs,
    // every other character comes from the table.
    const Cp932Table& table = cp932_table();
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const size_t end = ascii_run_end(text, i);
            out.append(text.data() + i, end - i);
            i = end;
            continue;
        }
        size_t len;
        const uint32_t cp = utf8_point(text.substr(i), len);
        const uint16_t code = len != 0 && cp < 0x10000 ? table.code(cp) : 0;
        if (code == 0) {
            // No character of the code page, or no well-formed sequence: the replacement.
            out += '?';
            i += len != 0 ? len : utf8_sequence_length(text.substr(i));
        } else {
            if (code > 0xFF) out += static_cast<char>(code >> 8);
            out += static_cast<char>(code & 0xFF);
            i += len;
        }
    }
}

size_t char_count(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string char_substr(std::string_view text, size_t first, size_t count) {
    size_t i = 0, ch = 0;
    while (i < text.size() && ch < first) {
        i += utf8_sequence_length(text.substr(i));
        ++ch;
    }
    size_t start = i;
    ch = 0;
    while (i < text.size() && ch < count) {
        i += utf8_sequence_length(text.substr(i));
        ++ch;
    }
    return std::string(text.substr(start, i - start));
}

}  // namespace zef
