#include "io/text_codec.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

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
        if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
        else return false;
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            unsigned char t = static_cast<unsigned char>(s[i + k]);
            if ((t & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (t & 0x3F);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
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

size_t cp932_sequence_length(std::string_view s) {
    unsigned char c = static_cast<unsigned char>(s[0]);
    bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return lead && s.size() >= 2 ? 2 : 1;
}

}  // namespace

std::string cp932_to_utf8(std::string_view bytes) {
    thread_local Converter conv("UTF-8", "CP932");
    return conv.run(bytes, "\xEF\xBF\xBD", cp932_sequence_length);
}

std::string utf8_to_cp932(std::string_view text) {
    thread_local Converter conv("CP932", "UTF-8");
    return conv.run(text, "?", utf8_sequence_length);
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
