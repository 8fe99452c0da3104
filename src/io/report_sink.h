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
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    std::string path = "出力結果.txt";
    ReportEncoding encoding = ReportEncoding::Cp932;

    bool create();  // false when the file cannot be created (errno tells why)
    bool is_open() const { return file_ != nullptr; }
    bool write_line(std::string_view text);  // false on a write failure
    bool flush();
    bool close();

private:
    static constexpr size_t kWriteSize = 1 << 16;
    bool write_buffer();

    std::FILE* file_ = nullptr;
    std::string buffer_;  // encoded lines not yet written
};

void report_open(Run& run);
void report_close(Run& run);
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
