#include "io/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace zef {

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        unsigned cp;
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        } else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

namespace {

// One iconv descriptor per conversion; invalid input is replaced character by character.
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv: ") + from + " -> " + to);
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts; on a sequence it cannot convert it skips `skip(in)` bytes and appends `replacement`.
    template <class Skip>
    std::string run(std::string_view in, std::string_view replacement, Skip skip) {
        std::string out;
        out.reserve(in.size() * 3 / 2 + 8);
        char buf[4096];
        char* src = const_cast<char*>(in.data());
        size_t left = in.size();
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        while (left > 0) {
            char* dst = buf;
            size_t room = sizeof buf;
            size_t r = iconv(cd_, &src, &left, &dst, &room);
            out.append(buf, static_cast<size_t>(dst - buf));
            if (r == static_cast<size_t>(-1)) {
                if (errno == E2BIG) continue;
                // EILSEQ or EINVAL (truncated sequence at the end): replace and go on.
                size_t k = skip(std::string_view(src, left));
                src += k;
                left -= k;
                out.append(replacement);
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
            }
        }
        char* dst = buf;
        size_t room = sizeof buf;
        iconv(cd_, nullptr, nullptr, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        return out;
    }

private:
    iconv_t cd_;
};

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

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
    thread_local Converter conv("UTF-8", "CP932");
    return conv.run(bytes, "\xEF\xBF\xBD", cp932_sequence_length);
}

namespace {

// CP932 bytes of every Basic Multilingual Plane character met so far, found once through
// iconv: the low byte first, 0x100 set when there is a second byte; 0 = not looked up yet.
class Cp932Table {
public:
    Cp932Table() : code_(0x10000, 0) {}

    // Appends the CP932 bytes of code point cp (below 0x10000, not ASCII); false when the
    // code page has no such character.
    bool append(uint32_t cp, std::string& out) {
        uint32_t& entry = code_[cp];
        if (entry == 0) entry = look_up(cp);
        if (entry == kMissing) return false;
        out += static_cast<char>(entry & 0xFF);
        if (entry & 0x10000) out += static_cast<char>((entry >> 8) & 0xFF);
        return true;
    }

private:
    static constexpr uint32_t kMissing = 0xFFFFFFFF;

    uint32_t look_up(uint32_t cp) {
        char utf8[3];
        size_t n;
        if (cp < 0x800) {
            utf8[0] = static_cast<char>(0xC0 | (cp >> 6));
            utf8[1] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 2;
        } else {
            utf8[0] = static_cast<char>(0xE0 | (cp >> 12));
            utf8[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            utf8[2] = static_cast<char>(0x80 | (cp & 0x3F));
            n = 3;
        }
        bool failed = false;
        std::string bytes = conv_.run(std::string_view(utf8, n), "", [&](std::string_view rest) {
            failed = true;
            return rest.size();
        });
        if (failed || bytes.empty() || bytes.size() > 2) return kMissing;
        uint32_t code = static_cast<unsigned char>(bytes[0]);
        if (bytes.size() == 2) code |= 0x10000 | (static_cast<uint32_t>(static_cast<unsigned char>(bytes[1])) << 8);
        return code;
    }

    std::vector<uint32_t> code_;
    Converter conv_{"CP932", "UTF-8"};
};

}  // namespace

std::string utf8_to_cp932(std::string_view text) {
    std::string out;
    utf8_to_cp932_append(text, out);
    return out;
}

void utf8_to_cp932_append(std::string_view text, std::string& out) {
    // Report lines are mostly ASCII with a few Japanese characters: ASCII is copied, every
    // other character comes from a table filled once per character. Text that is not
    // well-formed UTF-8 goes through iconv as a whole.
    thread_local Cp932Table table;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            size_t j = i + 1;
            // Eight bytes at a time while none has its high bit set.
            while (j + 8 <= n) {
                uint64_t word;
                std::memcpy(&word, text.data() + j, 8);
                if (word & 0x8080808080808080ULL) break;
                j += 8;
            }
            while (j < n && static_cast<unsigned char>(text[j]) < 0x80) ++j;
            out.append(text.data() + i, j - i);
            i = j;
            continue;
        }
        uint32_t cp = 0;
        size_t len = 0;
        if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
            cp = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if (c >= 0xE0 && c <= 0xEF && i + 2 < n && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80) {
            cp = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                 (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)) len = 0;
        }
        if (len == 0) {
            // Four-byte characters (none is in the code page) and malformed sequences.
            thread_local Converter conv("CP932", "UTF-8");
            out += conv.run(text.substr(i), "?", utf8_sequence_length);
            return;
        }
        if (!table.append(cp, out)) out += '?';
        i += len;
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
