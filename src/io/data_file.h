// The data file: read once, front to back, as a stream of fields. The meaning of every
// field follows from its position after a section's marker "*".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/finding.h"
#include "io/number_format.h"
#include "io/record_lines.h"
#include "io/text_codec.h"

namespace zef {

// The sections of a data file in file order, numbered 1 to 25 whether or not the optional ones
// are present.
enum class Section {
    Control = 1,
    General,
    Demand,
    SoilNames,
    PuddlingDepths,
    ManagementDepths,
    NormalDepths,
    SubSources,
    TitleAndPeriods,
    PipeTypeNames,
    CValues,
    TypeMinDiameters,
    TypeMaxDiameters,
    DiameterPrices,
    BandMinDiameters,
    BandMaxDiameters,
    TentativeDiameters,
    TentativeGradients,
    Topology,
    LoopList,
    NodeAreas,
    NodePeriodFlows,
    MiscCategories,
    MiscUnits,
    PressureNodes,
};
constexpr int kSectionCount = 25;

// The section's name as causes and findings name it ("管路構成").
const char* section_name(Section section);

// A data field as its section's reader read it, for a front-end that edits the file: the
// section, the row and the field as the reader counts them (from 1), where the field stands in
// the file's bytes, and what it read.
struct FieldRecord {
    enum class Slot { Text, Number, Untyped };
    int section = 0;
    int row = 0;
    int field = 0;
    // Bytes [begin, end) of the file as opened (before decoding), a quoted field with its
    // quotes. An empty field is an empty range where its text would begin.
    size_t begin = 0;
    size_t end = 0;
    int line = 0;
    bool quoted = false;
    Slot slot = Slot::Text;
    std::string text;  // the field's text as read (UTF-8)
    // The value stored, for a number slot (and an untyped one that read a number).
    bool is_number = false;
    double value = 0;
};

// A section that the readers read: where its comment text begins in the file's bytes (just
// after the last field of the section before it) and where its marker "*" stands.
struct SectionRecord {
    int section = 0;
    size_t begin = 0;
    size_t marker_begin = 0;
    size_t marker_end = 0;
    int marker_line = 0;
};

class DataFile {
public:
    // Opens and decodes the file: valid UTF-8 is read as UTF-8 (a BOM is skipped), anything
    // else as CP932. Fails the run when the file cannot be read.
    void open(const std::string& path);
    // Uses the given UTF-8 text as the file's contents (tests, and files decoded elsewhere).
    void open_text(std::string display_name, std::string utf8_text);
    void close();
    bool is_open() const { return open_; }

    // The section being read, named in the cause of a failure. Its rows count from 1, the
    // first row beginning here.
    void set_section(Section section);
    void clear_section() {
        section_.clear();
        section_number_ = 0;
    }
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
    // there). begin_record returns the line of the record's first field. `field_name` names
    // field k of a record (from 1) as the engineer calls it, for the finding of a short line.
    int begin_record();
    void end_record(int fields_per_record, const std::function<std::string(int)>& field_name = {});

    // What the reading found that the engineer should know, in file order: numbers that are
    // not wholly numbers, full-width digits, records across lines, bytes of no character.
    const std::vector<Finding>& findings() const { return findings_; }
    // The line of the first record of the section that is shifted (see begin_record), or 0.
    int shifted_from(const std::string& section) const;

    // Where the records stand that later causes and findings name; the readers fill it.
    RecordLines& record_lines() { return record_lines_; }
    const RecordLines& record_lines() const { return record_lines_; }

    // The field map: with keep_field_map() before open(), every data field read and every
    // section entered is recorded, with its place in the file's bytes.
    void keep_field_map() { keep_map_ = true; }
    // The row that the next field begins (its first field is field 1), and the place of the
    // next field for a section whose fields the reader counts itself.
    void begin_row(int row) { place_next_field(row, 1); }
    void place_next_field(int row, int field) {
        row_ = row;
        next_field_ = field;
    }
    const std::vector<FieldRecord>& fields() const { return fields_; }
    // The bytes as opened, which the field map's ranges are in (kept with the field map only).
    const std::string& source_bytes() const { return source_; }
    const std::vector<SectionRecord>& sections() const { return sections_; }
    // How the bytes were decoded: "cp932" or "utf-8", and whether a UTF-8 byte-order mark led.
    const char* encoding() const { return cp932_ ? "cp932" : "utf-8"; }
    bool has_byte_order_mark() const { return bom_ > 0; }

    // Where the last field was read, for the cause of a failure that is not the reader's own.
    std::string position_text() const;
    int line() const { return field_line_; }
    const std::string& name() const { return name_; }
    // The decoded text of the open file (UTF-8), for a check that looks at what was not read.
    const std::string& text() const { return text_; }

private:
    struct Field {
        std::string text;
        bool quoted = false;
    };
    Field next_field(bool number_slot);
    Field next_data_field(bool number_slot, FieldRecord::Slot slot);
    // The field's number. A text that is not wholly a number in the file's syntax gives its
    // leading number (0 without one); `taken` then receives it, so that the reader can name the
    // value it stores.
    double number_of(const Field& f, const char* slot_name, bool& partial);
    void note_partial_number(const Field& f, const std::string& taken);
    void add_finding(Finding::Level level, int line, std::string message);
    void note_undecodable_lines();
    [[noreturn]] void fail(const std::string& field_text, const std::string& what) const;

    // Records the field just read (the field map), and the value of the number just read.
    void record_field(const Field& f, FieldRecord::Slot slot);
    void record_value(double v);
    size_t source_offset_of(size_t text_offset) const;

    bool at_line_end() const;
    void consume_line_end();
    void skip_blanks();

    // Whether the number of the section's data fields follows from counts read before it; the
    // three parameter sections have a fixed number of fields instead.
    bool section_has_count() const {
        return section_number_ > static_cast<int>(Section::Demand) || section_number_ == 0;
    }

    std::string name_;
    std::string text_;
    size_t pos_ = 0;
    int line_ = 1;        // line of the read position
    int field_line_ = 0;  // line on which the last field began
    bool open_ = false;
    std::string section_;
    std::vector<Finding> findings_;
    RecordLines record_lines_;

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

    // The field map (keep_field_map).
    bool keep_map_ = false;
    bool cp932_ = false;
    size_t bom_ = 0;
    std::vector<OffsetAnchor> anchors_;  // of the CP932 decoding
    int section_number_ = 0;
    int row_ = 1;
    int next_field_ = 1;
    size_t field_begin_ = 0;  // text offsets of the last field read
    size_t field_end_ = 0;
    std::vector<FieldRecord> fields_;
    std::vector<SectionRecord> sections_;
    std::string source_;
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
