// A small writer of JSON text for the replies of the page's module: objects, arrays, strings
// and numbers, commas placed by itself.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zef {

class JsonWriter {
public:
    JsonWriter& begin_object();
    JsonWriter& end_object();
    JsonWriter& begin_array();
    JsonWriter& end_array();
    // The name of the next member of an object.
    JsonWriter& key(std::string_view name);
    // Text as a JSON string: UTF-8 kept, quotes, backslashes and control characters escaped.
    JsonWriter& value(std::string_view text);
    JsonWriter& value(const char* text) { return value(std::string_view(text)); }
    JsonWriter& value(bool b);
    JsonWriter& value(int64_t n);
    JsonWriter& value(int32_t n) { return value(static_cast<int64_t>(n)); }
    JsonWriter& value(size_t n) { return value(static_cast<int64_t>(n)); }
    // The shortest text that reads back as the value (a Single as a Single: 29.4, not
    // 29.399999618530273); null for NaN and infinity.
    JsonWriter& value(double x);
    JsonWriter& value(float x);
    JsonWriter& null();

    const std::string& text() const { return out_; }
    // The text, taken out of the writer.
    std::string take() { return std::move(out_); }

private:
    void separate();

    std::string out_;
    std::vector<bool> first_;  // per open object or array: no member written yet
    bool after_key_ = false;
};

}  // namespace zef
