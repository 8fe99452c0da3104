// The report: every report line goes either to the file "出力結果.txt" or to the printer,
// as the control parameters chose.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zef {

struct Run;

enum class ReportEncoding { Cp932, Utf8 };

// The report file: one line per text line, each ended by CR LF, in CP932 (or UTF-8).
// Lines collect in memory and go to the file in large writes. The first failure of any
// write sticks: every later call reports it, so that a report with a gap is never taken
// for complete.
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    std::string path = "出力結果.txt";
    ReportEncoding encoding = ReportEncoding::Cp932;

    bool create();  // false when the file cannot be created (error_text() tells why)
    bool is_open() const { return file_ != nullptr; }
    bool write_line(std::string_view text);  // false once a write has failed
    // Writes what is collected and checks that the file is still the one created.
    bool flush();
    bool close();
    // The system's reason of the first failure; empty while there is none.
    const std::string& error_text() const { return error_; }

private:
    static constexpr size_t kWriteSize = 1 << 16;
    bool write_buffer();
    bool still_in_place();
    bool set_error(int err);

    std::FILE* file_ = nullptr;
    std::string buffer_;  // encoded lines not yet written
    std::string error_;
};

void report_open(Run& run);
// Closes the report target; fails the run when the report could not be written completely.
void report_close(Run& run);
// Writes out what the report file holds so far; fails the run on a write failure.
void report_flush(Run& run);
void report_new_page(Run& run);
void report_blank(Run& run);
void report_line(Run& run, std::string_view text);
// The text starting at column n (columns from 1; n below 1 counts as 1).
void report_line_at(Run& run, int16_t n, std::string_view text);
// text1, then text2 from column n; when text1 already reaches column n, text2 goes to
// column n of the next line. Columns count characters.
void report_line_pair(Run& run, std::string_view text1, int16_t n, std::string_view text2);

// The line routines' composition, without the target: the lines report_line_pair writes.
std::string line_at_text(int16_t n, std::string_view text);

void clear_line_buffer(Run& run);

}  // namespace zef
