// The code page table against the C library's iconv, which the table was made from: every
// character in both directions, and random bytes with every kind of fault, must convert the
// same, replacements included.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "io/text_codec.h"

namespace {

// iconv with a replacement for every sequence it cannot convert: `skip` says how many bytes
// the replacement stands for.
template <class Skip>
std::string iconv_convert(const char* to, const char* from, std::string_view in, std::string_view replacement,
                          Skip skip) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string out;
    char buf[4096];
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            const size_t k = skip(std::string_view(src, left));
            src += k;
            left -= k;
            out.append(replacement);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// The replaced lengths of the program's rules (a lead byte takes a second byte only when it
// can be one; a UTF-8 sequence as long as its first byte says).
size_t cp932_skip(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    const bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    if (!lead || s.size() < 2) return 1;
    const unsigned char t = static_cast<unsigned char>(s[1]);
    return (t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFC) ? 2 : 1;
}
size_t utf8_skip(std::string_view s) {
    const unsigned char c = static_cast<unsigned char>(s[0]);
    const size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return len > s.size() ? s.size() : len;
}

std::string iconv_decode(std::string_view bytes) {
    return iconv_convert("UTF-8", "CP932", bytes, "\xEF\xBF\xBD", cp932_skip);
}
std::string iconv_encode(std::string_view text) { return iconv_convert("CP932", "UTF-8", text, "?", utf8_skip); }

std::string utf8_of(uint32_t cp) {
    std::string s;
    if (cp < 0x80) s += static_cast<char>(cp);
    else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

TEST(TextCodec, DecodesEveryCodeAsTheCLibrary) {
    int differences = 0;
    for (uint32_t first = 0; first < 0x100; ++first) {
        // Every byte alone, then followed by every byte and an ASCII letter, so that what a
        // fault swallows shows too.
        std::string one(1, static_cast<char>(first));
        if (zef::cp932_to_utf8(one) != iconv_decode(one)) ++differences;
        if (first < 0x80) continue;
        for (uint32_t second = 0; second < 0x100; ++second) {
            const std::string two{static_cast<char>(first), static_cast<char>(second), 'A'};
            const std::string want = iconv_decode(two);
            const std::string got = zef::cp932_to_utf8(two);
            if (got != want && ++differences <= 5)
                ADD_FAILURE() << std::hex << "bytes " << first << " " << second << ": " << got << " instead of "
                              << want;
        }
    }
    EXPECT_EQ(differences, 0);
}

TEST(TextCodec, EncodesEveryCharacterAsTheCLibrary) {
    int differences = 0;
    for (uint32_t cp = 0; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string text = utf8_of(cp) + "A";
        const std::string want = iconv_encode(text);
        const std::string got = zef::utf8_to_cp932(text);
        if (got != want && ++differences <= 5) ADD_FAILURE() << std::hex << "U+" << cp << " differs";
    }
    EXPECT_EQ(differences, 0);
}

// Random texts built from pieces that fault in every way: stray lead and trail bytes,
// truncated and overlong sequences, surrogates, characters beyond the code page and the
// Basic Multilingual Plane, at the start, in the middle and at the end.
TEST(TextCodec, RandomBytesConvertAsTheCLibrary) {
    const std::string pieces[] = {"a",
                                  "\r\n",
                                  "\x82\xA0",
                                  "\x81",
                                  "\x81\x0A",
                                  "\xA5",
                                  "\x80",
                                  "\xFD",
                                  "\xEA\xA5",
                                  "\xF0\x40",
                                  "\xE3\x81",
                                  "\xE3\x81\x82",
                                  "\xC3\xA9",
                                  "\xC0\xAF",
                                  "\xED\xA0\x80",
                                  "\xF0\x9F\x98\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xE2\x80\x94",
                                  "\xEF\xBD\x9E",
                                  "\xBF"};
    std::mt19937 random(17);
    std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1), length(1, 12);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        for (size_t k = length(random); k > 0; --k) bytes += pieces[pick(random)];
        ASSERT_EQ(zef::cp932_to_utf8(bytes), iconv_decode(bytes)) << "decoding round " << round;
        ASSERT_EQ(zef::utf8_to_cp932(bytes), iconv_encode(bytes)) << "encoding round " << round;
    }
}

}  // namespace
