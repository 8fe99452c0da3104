// The data file: read once, front to back, as a stream of fields. The meaning of every
// field follows from its position after a section's marker "*".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/finding.h"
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

    // A record of a section written one record to a line (the topology, the node data, the
    // price table, ...): begin_record before its first field, end_record after its last. A
    // record that does not start a line, or a line that holds more or fewer fields than one
    // record, is a finding (the first of each section only: every later record is shifted from
    // there). begin_record returns the line of the record's first field.
    int begin_record();
    void end_record(int fields_per_record);

    // What the reading found that the engineer should know, in file order: numbers that are
    // not wholly numbers, full-width digits, records across lines, bytes of no character.
    const std::vector<Finding>& findings() const { return findings_; }
    // The line of the first record of the section that is shifted (see begin_record), or 0.
    int shifted_from(const std::string& section) const;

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
    // The field's number. A text that is not wholly a number in the file's syntax gives its
    // leading number (0 without one); `taken` then receives it, so that the reader can name the
    // value it stores.
    double number_of(const Field& f, const char* slot_name, bool& partial);
    void note_partial_number(const Field& f, const std::string& taken);
    void add_finding(Finding::Level level, int line, std::string message);
    void note_undecodable_lines();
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
    std::vector<Finding> findings_;

    // The last field's separator was a line end (or the file's end); true before the first.
    bool at_line_start_ = true;
    // The record being read: whether it started a line, how many line ends its fields took
    // and how many fields stood on its first line.
    bool in_record_ = false;
    bool record_started_line_ = true;
    int record_start_line_ = 0;
    int record_line_ends_ = 0;
    int record_fields_ = 0;
    int record_fields_on_first_line_ = 0;
    std::vector<std::pair<std::string, int>> shifted_;  // first shifted record of each section
};

// A number field's text with full-width digits, signs and decimal point made half-width.
std::string half_width_number(std::string_view text);

// Refuses text that is UTF-16 or UTF-32 (by its byte-order mark, or by the zero bytes of
// its ASCII characters): returns the encoding's name, or nothing for a file of bytes.
const char* wide_encoding(std::string_view raw);

// Parses the leading decimal number of a text (optional sign, digits, point, exponent);
// sets `whole` when the number takes the entire text. A text without digits gives 0.
double parse_leading_number(std::string_view text, bool* whole = nullptr, bool* overflow = nullptr);

}  // namespace zef
