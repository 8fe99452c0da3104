// The report file "出力結果.txt": lines of text in CP932 (or UTF-8), each ended by CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

enum class ReportEncoding { Cp932, Utf8 };

// The report's file name, and where it goes by default: beside the data file.
inline constexpr const char* kReportFileName = "出力結果.txt";
std::string report_path_beside(const std::string& data_file);

// The name of a file beside `file` marked in brackets: "出力結果（中断）.txt" for "出力結果.txt".
std::string path_beside(const std::string& file, std::string_view mark);

// The report file: one line per text line, each ended by CR LF, in CP932 (or UTF-8).
// The lines go to a new file beside the report ("出力結果（作成中）.txt"), which takes the
// report's place only when the run completes (put_in_place); a run that stops keeps the
// previous report untouched and what it wrote under "出力結果（中断）.txt" (keep_partial).
// A device or a pipe named as the report is written directly.
// Lines collect in memory and go to the file in large writes. The first failure of any
// write sticks: every later call reports it, so that a report with a gap is never taken
// for complete.
class ReportFile {
public:
    ReportFile() = default;
    ~ReportFile();
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;

    std::string path = kReportFileName;
    ReportEncoding encoding = ReportEncoding::Cp932;
    // Bytes of lines collected before they are written. A front-end whose files live in
    // memory (the page) raises it, so that the report reaches its file in a few large writes
    // rather than a file that grows step by step.
    size_t write_size = size_t{1} << 16;

    bool create();  // false when the file cannot be created (error_text() tells why)
    bool is_open() const { return file_ != nullptr; }
    bool write_line(std::string_view text);  // false once a write has failed
    // Writes what is collected and checks that the file is still the one created.
    bool flush();
    // Writes out and closes the file; false when the report could not be written completely.
    bool close();
    // After close(): the new report takes the place of the previous one, in one step (a
    // rename in the same folder); false when it cannot.
    bool put_in_place();
    // After a run that stopped: closes the file and keeps what it holds under
    // kept_path() (under its own name when `rename` is false), leaving the previous report as
    // it was. Returns the name of the file that holds it (the file being written when it
    // cannot be renamed), or empty when nothing was written (the empty file is removed) or the
    // file is gone. Never fails.
    std::string keep_partial(bool rename = true);

    // The file the lines go to: the new file beside the report, or the report's own path
    // for a device or a pipe; empty before create().
    const std::string& writing_path() const { return writing_; }
    // Where a report of a run that stopped is kept, beside the report: "出力結果（中断）.txt"
    // when it is unfinished, "出力結果（新）.txt" when it is whole but could not take the
    // previous report's place.
    std::string kept_path() const;
    // Whether the report was written whole and only its taking the previous one's place failed.
    bool written_whole() const { return written_whole_; }
    // The system's reason of the first failure; empty while there is none.
    const std::string& error_text() const { return error_; }

    // The file has no page breaks; where the report starts a page is kept apart, for a
    // front-end that shows or prints the file's pages: the number of the line (from 0) that
    // begins each page after the first.
    void mark_page() { page_starts_.push_back(lines_); }
    const std::vector<size_t>& page_starts() const { return page_starts_; }

private:
    bool write_buffer();
    bool still_in_place();
    bool set_error(int err);
    bool set_error(const std::string& reason);
    std::string beside_report(std::string_view mark) const;

    std::FILE* file_ = nullptr;
    std::string target_;   // the report's file, links followed
    std::string writing_;  // the file the lines go to
    bool direct_ = false;  // the lines go to the target itself (a device or a pipe)
    bool written_whole_ = false;
    std::string buffer_;  // encoded lines not yet written
    std::string error_;
    size_t lines_ = 0;  // lines written since create()
    std::vector<size_t> page_starts_;
};

}  // namespace zef
