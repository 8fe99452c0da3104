/*
 * Carries each report line either to the report file or to the system printer, as
 * run.st.output_target chooses (1 for the file). ReportFile encodes each line into buffer_ and
 * writes it out once kWriteSize bytes have collected. It records the first failure in error_,
 * after which write_line, flush and close all return false. report_open must run first, creating
 * the file or fetching the printer. The line routines all pass through write(), which fails the
 * run when the target is missing or a write fails. report_flush and report_close push out the
 * rest.
 */
#include "io/report_sink.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "app/run.h"
#include "io/progress_log.h"
#include "io/text_codec.h"
#include "io/user_interface.h"

namespace zef {

ReportFile::~ReportFile() {
    if (file_) std::fclose(file_);
}

bool ReportFile::set_error(int err) {
    // Only the first reason is kept, and errno 0 is reported with EIO's text. It always returns
    // false, so callers can return its result directly.
    if (error_.empty()) error_ = std::strerror(err ? err : EIO);
    return false;
}

bool ReportFile::create() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    buffer_.clear();
    // Clearing the buffer and the error lets a new file start without the previous file's
    // unwritten lines or sticky failure.
    error_.clear();
    // Cleared so that an fopen failure leaving errno untouched reads as 0 (EIO), not as a stale
    // earlier error.
    errno = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) return set_error(errno);
    return true;
}

bool ReportFile::write_line(std::string_view text) {
    if (!file_ || !error_.empty()) return false;
    if (encoding == ReportEncoding::Cp932) utf8_to_cp932_append(text, buffer_);
    else buffer_.append(text);
    buffer_ += "\r\n";
    // With kWriteSize 65536, lines only collect, returning true, until the buffer reaches 65536
    // bytes; then the whole buffer goes out in one fwrite.
    return buffer_.size() < kWriteSize || write_buffer();
}

bool ReportFile::write_buffer() {
    if (!error_.empty()) return false;
    if (buffer_.empty()) return true;
    errno = 0;
    const size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    const bool complete = written == buffer_.size();
    // The buffer is dropped even after a short write; the sticky error then stops every later
    // write, so nothing follows the gap.
    buffer_.clear();
    return complete || set_error(errno);
}

// A report file removed or replaced while the run writes it would take the rest of the
// report with it, unseen.
bool ReportFile::still_in_place() {
    struct stat open_file {}, named {};
    if (fstat(fileno(file_), &open_file) != 0) return set_error(errno);
    if (!S_ISREG(open_file.st_mode)) return true;  // a device or a pipe has no place to lose
    // A link count of 0 means the open file was unlinked. A path that no longer stats, or that
    // reaches another inode or device, means the name now leads elsewhere.
    if (open_file.st_nlink == 0 || stat(path.c_str(), &named) != 0 || named.st_ino != open_file.st_ino ||
        named.st_dev != open_file.st_dev) {
        if (error_.empty()) error_ = "書き込み中のファイルが削除されたか置き換えられました";
        return false;
    }
    return true;
}

bool ReportFile::flush() {
    // With no file open, only an earlier recorded failure can make this false.
    if (!file_) return error_.empty();
    if (!write_buffer()) return false;
    errno = 0;
    if (std::fflush(file_) != 0) return set_error(errno);
    // fflush comes first so the data has reached the file before its identity is checked.
    return still_in_place();
}

bool ReportFile::close() {
    if (!file_) return error_.empty();
    const bool flushed = flush();
    errno = 0;
    // fclose runs even after a failed flush, so the handle is always released; the result is false
    // if either step failed.
    const bool closed = std::fclose(file_) == 0;
    // errno is saved right after fclose, before anything else can change it.
    const int err = errno;
    file_ = nullptr;
    if (!closed) set_error(err);
    return flushed && closed;
}

namespace {

[[noreturn]] void fail_report_write(Run& run) {
    fail_run(run, "出力結果ファイル「" + run.report.path + "」に書き込めません: " + run.report.error_text());
}

void write(Run& run, std::string_view text) {
    if (run.st.output_target == 1) {
        if (!run.report.is_open()) fail_run(run, "出力結果ファイルが開かれていません");
        if (!run.report.write_line(text)) fail_report_write(run);
    } else {
        if (!run.st.report_printer) fail_run(run, "プリンタが開かれていません");
        run.st.report_printer->print_line(std::string(text));
    }
}

// True when both names lead to one file (through links or other spellings of the path).
bool same_file(const std::string& a, const std::string& b) {
    std::error_code ec;
    // The error_code overload does not throw. An empty name, or a name that cannot be checked,
    // counts as a different file.
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

void report_open(Run& run) {
    RoutineScope scope(run, "report_open");
    run.st.report_is_open = 1;
    if (run.st.output_target == 1) {
        // Creating the report would empty the data file it was read from.
        if (same_file(run.report.path, run.st.data_file_path))
            fail_run(run, "出力結果ファイル「" + run.report.path + "」はデータファイル「" + run.st.data_file_path +
                              "」と同じファイルです。データファイルを守るため出力結果を書きません");
        if (!run.report.create())
            fail_run(run, "出力結果ファイル「" + run.report.path + "」を作れません: " + run.report.error_text());
        return;
    }
    std::string why;
    run.st.report_printer = run.ui.default_printer(why);
    if (!run.st.report_printer)
        fail_run(run, "印刷先にプリンタが指定されています（結果 = " + std::to_string(run.st.output_target) + "）が、" + why);
    const std::string document = run.st.report_printer->document_path();
    if (same_file(document, run.st.data_file_path)) {
        // The printer is dropped before failing, so report_close finds no document to end.
        run.st.report_printer.reset();
        fail_run(run, "印刷先のファイル「" + document + "」はデータファイル「" + run.st.data_file_path +
                          "」と同じファイルです。データファイルを守るため印刷しません");
    }
    run.st.report_printer->set_font("ＭＳ 明朝", 12);
    run.st.report_printer->set_orientation(Printer::kLandscape);
}

void report_close(Run& run) {
    if (run.st.report_is_open != 1) return;
    if (run.st.output_target == 1) {
        if (!run.report.close()) fail_report_write(run);
    } else if (run.st.report_printer) {
        // The printer is let go first, so that a second close after a failure does nothing.
        const std::shared_ptr<Printer> printer = std::move(run.st.report_printer);
        printer->end_document();
    }
}

void report_flush(Run& run) {
    // Only the file target has anything to flush; printer lines are not touched here.
    if (run.st.report_is_open == 1 && run.st.output_target == 1 && !run.report.flush()) fail_report_write(run);
}

void report_new_page(Run& run) {
    // Only a printer gets a page break; the file target writes nothing here.
    if (run.st.output_target != 1 && run.st.report_printer) run.st.report_printer->new_page();
}

void report_blank(Run& run) { write(run, ""); }

void report_line(Run& run, std::string_view text) { write(run, text); }

std::string line_at_text(int16_t n, std::string_view text) {
    // Example: n = 5 with text "ab" gives four spaces then "ab", so "a" sits in column 5; n = 0
    // gives no padding.
    int col = n < 1 ? 1 : n;
    std::string out(static_cast<size_t>(col - 1), ' ');
    out += text;
    return out;
}

void report_line_at(Run& run, int16_t n, std::string_view text) { write(run, line_at_text(n, text)); }

void report_line_pair(Run& run, std::string_view text1, int16_t n, std::string_view text2) {
    int col = n < 1 ? 1 : n;
    size_t used = char_count(text1);  // text1 fills columns 1..used
    // Example: text1 "abc" (used 3) with n = 4 fits with no padding. With n = 3, text1 stands
    // alone and text2 starts the next line after two spaces.
    if (used + 1 > static_cast<size_t>(col)) {
        write(run, text1);
        write(run, line_at_text(static_cast<int16_t>(col), text2));
        return;
    }
    std::string line(text1);
    // The check above keeps col - 1 - used from going below 0.
    line.append(static_cast<size_t>(col) - 1 - used, ' ');
    line += text2;
    write(run, line);
}

void clear_line_buffer(Run& run) { run.st.line_buffer.clear(); }

}  // namespace zef
