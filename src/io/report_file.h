// The report file "出力結果.txt": lines of text in CP932 (or UTF-8), each ended by CR LF.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zef {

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

    // The file has no page breaks; where the report starts a page is kept apart, for a
    // front-end that shows or prints the file's pages: the number of the line (from 0) that
    // begins each page after the first.
    void mark_page() { page_starts_.push_back(lines_); }
    const std::vector<size_t>& page_starts() const { return page_starts_; }

private:
    static constexpr size_t kWriteSize = 1 << 16;
    bool write_buffer();
    bool still_in_place();
    bool set_error(int err);

    std::FILE* file_ = nullptr;
    std::string buffer_;  // encoded lines not yet written
    std::string error_;
    size_t lines_ = 0;  // lines written since create()
    std::vector<size_t> page_starts_;
};

}  // namespace zef
