#include "io/report_sink.h"

#include <cerrno>
#include <cstring>

#include "app/run.h"
#include "io/progress_log.h"
#include "io/text_codec.h"
#include "io/user_interface.h"

namespace zef {

ReportFile::~ReportFile() {
    if (file_) std::fclose(file_);
}

bool ReportFile::create() {
    if (file_) std::fclose(file_);
    buffer_.clear();
    file_ = std::fopen(path.c_str(), "wb");
    return file_ != nullptr;
}

bool ReportFile::write_line(std::string_view text) {
    if (!file_) return false;
    if (encoding == ReportEncoding::Cp932) utf8_to_cp932_append(text, buffer_);
    else buffer_.append(text);
    buffer_ += "\r\n";
    // Lines collect in memory and go to the file in large writes.
    return buffer_.size() < kWriteSize || write_buffer();
}

bool ReportFile::write_buffer() {
    if (buffer_.empty()) return true;
    const size_t written = std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    const bool complete = written == buffer_.size();
    buffer_.clear();
    return complete;
}

bool ReportFile::flush() {
    if (!file_) return true;
    const bool written = write_buffer();
    return std::fflush(file_) == 0 && written;
}

bool ReportFile::close() {
    if (!file_) return true;
    const bool written = write_buffer();
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    return written && closed;
}

namespace {

void write(Run& run, std::string_view text) {
    if (run.st.output_target == 1) {
        if (!run.report.is_open()) fail_run(run, "出力結果ファイルが開かれていません");
        if (!run.report.write_line(text))
            fail_run(run, "出力結果ファイル「" + run.report.path + "」に書き込めません: " + std::strerror(errno));
    } else {
        if (!run.st.report_printer) fail_run(run, "プリンタが開かれていません");
        run.st.report_printer->print_line(std::string(text));
    }
}

}  // namespace

void report_open(Run& run) {
    RoutineScope scope(run, "report_open");
    run.st.report_is_open = 1;
    if (run.st.output_target == 1) {
        if (!run.report.create())
            fail_run(run, "出力結果ファイル「" + run.report.path + "」を作れません: " + std::strerror(errno));
        return;
    }
    std::string why;
    run.st.report_printer = run.ui.default_printer(why);
    if (!run.st.report_printer)
        fail_run(run, "印刷先にプリンタが指定されています（結果 = " + std::to_string(run.st.output_target) + "）が、" + why);
    run.st.report_printer->set_font("ＭＳ 明朝", 12);
    run.st.report_printer->set_orientation(Printer::kLandscape);
}

void report_close(Run& run) {
    if (run.st.report_is_open != 1) return;
    if (run.st.output_target == 1) {
        if (!run.report.close()) fail_run(run, "出力結果ファイル「" + run.report.path + "」を閉じられません");
    } else if (run.st.report_printer) {
        run.st.report_printer->end_document();
    }
}

void report_new_page(Run& run) {
    if (run.st.output_target != 1 && run.st.report_printer) run.st.report_printer->new_page();
}

void report_blank(Run& run) { write(run, ""); }

void report_line(Run& run, std::string_view text) { write(run, text); }

std::string line_at_text(int16_t n, std::string_view text) {
    int col = n < 1 ? 1 : n;
    std::string out(static_cast<size_t>(col - 1), ' ');
    out += text;
    return out;
}

void report_line_at(Run& run, int16_t n, std::string_view text) { write(run, line_at_text(n, text)); }

void report_line_pair(Run& run, std::string_view text1, int16_t n, std::string_view text2) {
    int col = n < 1 ? 1 : n;
    size_t used = char_count(text1);  // text1 fills columns 1..used
    if (used + 1 > static_cast<size_t>(col)) {
        write(run, text1);
        write(run, line_at_text(static_cast<int16_t>(col), text2));
        return;
    }
    std::string line(text1);
    line.append(static_cast<size_t>(col) - 1 - used, ' ');
    line += text2;
    write(run, line);
}

void clear_line_buffer(Run& run) { run.st.line_buffer.clear(); }

}  // namespace zef
