// The data file: read once, front to back, as a stream of fields. The meaning of every
// field follows from its position after a section's marker "*".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/number_format.h"

namespace zef {

class DataFile {
public:
    // Opens and decodes the file: valid UTF-8 is read as UTF-8 (a BOM is skipped), anything
    // else as CP932. Fails the run when the file cannot be read.
    void open(const std::string& path);
    // Uses the given UTF-8 text as the file's contents (tests, and files decoded elsewhere).
    void open_text(std::string display_name, std::string utf8_text);
    void close();
    bool is_open() const { return open_; }

    // Name of the section being read, named in the cause of a failure.
    void set_section(std::string name) { section_ = std::move(name); }
    void clear_section() { section_.clear(); }
    const std::string& section() const { return section_; }

    // Reads fields as text until one is exactly "*"; the next field read is the section's first.
    void skip_to_marker();

    std::string read_text();
    float read_single();
    int32_t read_long();
    // A count of the data file (a Long field): a negative count, or one above `capacity`,
    // fails the run here, naming the field, instead of leaving a table with a negative bound
    // or a run without end to a later step.
    int32_t read_count(int32_t capacity = INT32_MAX);
    int16_t read_integer();
    UntypedValue read_untyped();

    // Where the last field was read, for the cause of a failure that is not the reader's own.
    std::string position_text() const;
    int line() const { return field_line_; }
    const std::string& name() const { return name_; }

private:
    struct Field {
        std::string text;
        bool quoted = false;
    };
    Field next_field(bool number_slot);
    Field next_data_field(bool number_slot);
    double number_of(const Field& f, const char* slot_name);
    [[noreturn]] void fail(const std::string& field_text, const std::string& what) const;

    bool at_line_end() const;
    void consume_line_end();
    void skip_blanks();

    std::string name_;
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;        // line of the read position
    int field_line_ = 0;  // line on which the last field began
    bool open_ = false;
    std::string section_;
};

// Parses the leading decimal number of a text (optional sign, digits, point, exponent);
// sets `whole` when the number takes the entire text. A text without digits gives 0.
double parse_leading_number(std::string_view text, bool* whole = nullptr, bool* overflow = nullptr);

}  // namespace zef
