#include "context/report_sink.h"

#include <filesystem>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/text_codec.h"
#include "io/user_interface.h"

namespace zef {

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
    return !a.empty() && !b.empty() && std::filesystem::equivalent(a, b, ec) && !ec;
}

// Writing the report there would destroy the data file it was read from.
void refuse_data_file_as_report(Run& run) {
    if (same_file(run.report.path, run.st.data_file_path))
        fail_run(run, "出力結果ファイル「" + run.report.path + "」はデータファイル「" + run.st.data_file_path +
                          "」と同じファイルです。データファイルを守るため出力結果を書きません");
}

// The printer prints what it was given; a PDF asked for stays as it was, and what was
// printed goes beside it, as the report file's lines do.
std::string printer_keep_partial(Run& run) {
    const std::shared_ptr<Printer> printer = std::move(run.st.report_printer);
    if (!printer) return {};
    const std::string document = printer->document_path();
    std::string kept = document.empty() ? std::string() : path_beside(document, "中断");
    if (!kept.empty() && same_file(kept, run.st.data_file_path)) kept.clear();
    try {
        if (!printer->end_unfinished_document(kept)) return {};
    } catch (const std::exception&) {
        return {};
    }
    std::string note = "途中までの印刷結果は「" + kept + "」に残しました";
    std::error_code ec;
    if (std::filesystem::exists(document, ec)) note += "（「" + document + "」は前回のままです）";
    return note;
}

}  // namespace

void report_open(Run& run) {
    RoutineScope scope(run, Step::OpenReport);
    run.st.report_is_open = 1;
    if (run.st.output_target == 1) {
        refuse_data_file_as_report(run);
        if (!run.report.create())
            fail_run(run, "出力結果ファイル「" + run.report.path + "」を作れません: " + run.report.error_text());
        return;
    }
    std::string why;
    run.st.report_printer = run.ui.default_printer(why);
    if (!run.st.report_printer)
        fail_run(run,
                 "印刷先にプリンタが指定されています（結果 = " + std::to_string(run.st.output_target) + "）が、" + why);
    const std::string document = run.st.report_printer->document_path();
    if (same_file(document, run.st.data_file_path)) {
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
        // The data file may have been put under the report's name since the report was opened.
        refuse_data_file_as_report(run);
        if (!run.report.put_in_place())
            fail_run(run, "出力結果ファイル「" + run.report.path +
                              "」を新しい出力結果に置き換えられません: " + run.report.error_text());
    } else if (run.st.report_printer) {
        // The printer is let go first, so that a second close after a failure does nothing.
        const std::shared_ptr<Printer> printer = std::move(run.st.report_printer);
        printer->end_document();
    }
}

std::string report_keep_partial(Run& run) {
    if (run.st.report_is_open != 1) return {};
    if (run.st.output_target != 1) return printer_keep_partial(run);
    // A data file named like the kept report is not replaced by it.
    const std::string kept = run.report.keep_partial(!same_file(run.report.kept_path(), run.st.data_file_path));
    if (kept.empty()) return {};
    std::error_code ec;
    if (run.report.written_whole()) {
        // Only its taking the previous report's place failed, most often for a report open in
        // another program.
        std::string note = "新しい出力結果は最後まで書けています。「" + kept + "」に残しました";
        if (std::filesystem::is_regular_file(run.report.path, ec))
            note += "（「" + run.report.path + "」は前回のままです。ほかのプログラムで開いていれば閉じてください）";
        return note;
    }
    std::string note = "途中までの出力結果は「" + kept + "」に残しました";
    if (std::filesystem::exists(run.report.path, ec)) note += "（「" + run.report.path + "」は前回のままです）";
    return note;
}

void report_flush(Run& run) {
    if (run.st.report_is_open == 1 && run.st.output_target == 1 && !run.report.flush()) fail_report_write(run);
}

void report_new_page(Run& run) {
    if (run.st.output_target == 1) run.report.mark_page();
    else if (run.st.report_printer) run.st.report_printer->new_page();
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
