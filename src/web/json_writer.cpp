/*
 * Appends JSON text to one string as the calls arrive. Each begin_object or begin_array pushes a
 * flag onto first_, and each end pops it. separate(), called before every value, uses the top flag
 * to put a comma before every element except the first. key() writes the name through value() and
 * then sets after_key_, so the value that follows is written straight after the colon. Each end_*
 * must close a container opened by the matching begin_*.
 */
#include "web/json_writer.h"

#include <fmt/compile.h>

#include <cmath>

#include "state/numeric.h"

namespace zef {

// At top level first_ is empty, so values written one after another there get no comma between
// them.
void JsonWriter::separate() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
    if (!first_.empty()) {
        if (!first_.back()) out_ += ',';
        first_.back() = false;
    }
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    out_ += '{';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_ += '[';
    first_.push_back(true);
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    first_.pop_back();
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    value(name);
    out_ += ':';
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    separate();
    out_ += '"';
    // Runs of characters that need no escape are copied at once.
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up also pass this test because u is unsigned, so UTF-8 sequences are
        // copied unchanged.
        if (u >= 0x20 && c != '"' && c != '\\') continue;
        out_.append(text, from, i - from);
        from = i + 1;
        if (c == '"' || c == '\\') {
            out_ += '\\';
            out_ += c;
        } else if (c == '\n') {
            out_ += "\\n";
        } else if (c == '\r') {
            out_ += "\\r";
        } else if (c == '\t') {
            out_ += "\\t";
        } else {
            static constexpr char kHex[] = "0123456789abcdef";
            out_ += "\\u00";
            out_ += kHex[u >> 4];
            out_ += kHex[u & 0xF];
        }
    }
    out_.append(text, from);
    out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::value(bool b) {
    separate();
    out_ += b ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::value(int64_t n) {
    separate();
    char buf[24];
    out_.append(buf, fmt::format_to(buf, FMT_COMPILE("{}"), n));
    return *this;
}

JsonWriter& JsonWriter::null() {
    separate();
    out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::value(double x) {
    separate();
    if (std::isfinite(x)) append_shortest(out_, x);
    else out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::value(float x) {
    separate();
    if (std::isfinite(x)) append_shortest(out_, x);
    else out_ += "null";
    return *this;
}

}  // namespace zef
