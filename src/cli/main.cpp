// zef: the terminal front-end. One run per start; the exit status tells how it ended.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/export_options.h"
#include "cli/terminal_ui.h"
#include "driver/run_driver.h"
#include "driver/version.h"
#include "export/file_export.h"
#if ZEF_WITH_QT
#include "cli/print_loader.h"
#endif

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDeclined = 3;

// The synopsis that a usage error repeats, and the whole help of --help.
constexpr std::string_view kSynopsis =
    "使い方: zef [--yes] [--strict] [--output PATH] [--report-encoding cp932|utf-8] [--pdf FILE]\n"
    "            [--profiles DIR] [--csv DIR] [--csv-encoding utf-8|cp932]\n"
    "            [--inp FILE [--period N]] [DATAFILE]\n"
    "       zef --check [DATAFILE]\n";
constexpr std::string_view kDetails =
    "\n"
    "データファイル DATAFILE（省略時は今のフォルダの RAV.DAT）の管路網の\n"
    "水理計算をして、出力結果をデータファイルと同じフォルダの 出力結果.txt に\n"
    "書きます。前回の出力結果は、計算が最後まで終わったときに置き換わります。\n"
    "\n"
    "  --check                  データファイルを確かめるだけで、見つけたことを\n"
    "                           一覧にします（出力結果は書かず、質問もしません。\n"
    "                           問題があれば終了コード 1）\n"
    "  --strict                 データファイルの確認で警告があれば、最初の\n"
    "                           ケースの前にエラーで終わります\n"
    "  --yes                    すべての質問に「はい」と答えます\n"
    "  --output PATH            出力結果を PATH に書きます（フォルダは作ります）\n"
    "  --report-encoding ENC    出力結果の文字コード: cp932（既定）または utf-8\n"
    "  --pdf FILE               プリンタあての出力結果（結果が 1 以外）を、既定の\n"
    "                           プリンタではなく PDF ファイル FILE に印刷します\n"
    "  --profiles DIR           各期別・各管網の動水勾配線図を SVG と PDF で\n"
    "                           フォルダ DIR に描きます\n"
    "  --csv DIR                各期別の節点と管路の結果を CSV ファイルで\n"
    "                           フォルダ DIR に書きます\n"
    "  --csv-encoding ENC       CSV の文字コード: utf-8（BOM 付き、既定）か cp932\n"
    "  --inp FILE               一つの期別の管路網を EPANET の入力ファイル\n"
    "                           FILE に書きます\n"
    "  --period N               --inp の期別（既定 1、普通期）\n"
    "  --help                   この説明を表示します\n"
    "  --version                版数を表示します\n"
    "\n"
    "質問には はい（y、yes、空行）か いいえ（n、no）で答えます（全角も可）。\n"
    "終了コード: 0 完了、1 エラー、2 使い方の誤り、3「いいえ」で中止\n";

int usage_error(const std::string& message) {
    std::cerr << "zef: " << message << "\n" << kSynopsis << "説明は zef --help で表示します。\n";
    return kExitUsage;
}

// True when `path` is the data file itself, under another name or through a link: writing
// the report there would destroy the project.
bool is_data_file(const std::string& path, const std::string& data_file) {
    std::error_code ec;
    return std::filesystem::equivalent(path, data_file, ec) && !ec;
}

// Lists what the check of the data file finds on standard output, ending with a summary line.
int check_only(const std::string& data_file) {
    zef::QuietUi ui;
    zef::Run run(ui);
    run.st.data_file_path = data_file;
    const std::vector<zef::Finding> findings = zef::check_data_file(run);
    for (const zef::Finding& f : findings) std::cout << zef::finding_text(f) << "\n";
    std::cout << "データファイル「" << data_file << "」の確認: " << zef::findings_summary(findings) << "\n";
    return zef::has_problems(findings) ? kExitFailed : kExitCompleted;
}

// The terminal's user interface with the printer target: the default printer or a PDF file.
class PrintingTerminalUi : public zef::TerminalUi {
public:
    PrintingTerminalUi(bool answer_yes, std::string pdf_path)
        : TerminalUi(std::cin, std::cout, answer_yes), pdf_path_(std::move(pdf_path)) {}

    std::shared_ptr<zef::Printer> default_printer(std::string& why) override {
#if ZEF_WITH_QT
        return printing_.open(pdf_path_, why);
#else
        why =
            "この zef は印刷機能なしで作られています（ZEF_WITH_QT=OFF）。ファイルに出力するには結果を 1 にしてください";
        return nullptr;
#endif
    }

#if ZEF_WITH_QT
    // The drawings of the grade profiles come from the printing module too.
    zef::ProfileRenderer profile_renderer() {
        return [this](const zef::GradeProfile& p, std::string& svg, std::string& pdf, std::string& why) {
            return printing_.render_profile(p, svg, pdf, why);
        };
    }
#else
    zef::ProfileRenderer profile_renderer() { return nullptr; }
#endif

private:
    std::string pdf_path_;
#if ZEF_WITH_QT
    zef::PrintLoader printing_;  // outlives the run and its printer
#endif
};

}  // namespace

int main(int argc, char** argv) {
    bool yes = false;
    bool check = false;
    bool strict = false;
    std::string output;
    std::string pdf;
    std::string data_file;
    bool have_data_file = false;
    zef::ReportEncoding encoding = zef::ReportEncoding::Cp932;
    zef::ExportOptions exports;
    std::string export_error;

    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kSynopsis << kDetails;
            return kExitCompleted;
        } else if (arg == "--version") {
            std::cout << "zef " << zef::program_version() << "\n";
            return kExitCompleted;
        } else if (arg == "--yes" || arg == "-y") {
            yes = true;
        } else if (arg == "--check") {
            check = true;
        } else if (arg == "--strict") {
            strict = true;
        } else if (arg == "--output" || arg == "--report-encoding" || arg == "--pdf") {
            if (i + 1 >= argc) return usage_error(std::string(arg) + " の後に値を指定してください");
            std::string value = argv[++i];
            if (arg == "--output") {
                output = value;
            } else if (arg == "--pdf") {
                if (value.empty()) return usage_error("--pdf の後に PDF ファイルの名前を指定してください");
                pdf = value;
            } else if (value == "cp932") {
                encoding = zef::ReportEncoding::Cp932;
            } else if (value == "utf-8" || value == "utf8") {
                encoding = zef::ReportEncoding::Utf8;
            } else {
                return usage_error("--report-encoding の値「" + value + "」は使えません（cp932 か utf-8）");
            }
        } else if (auto taken = exports.take(argc, argv, i, export_error); taken != zef::ExportOptions::Take::NotMine) {
            if (taken == zef::ExportOptions::Take::Bad) return usage_error(export_error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("知らないオプションです: " + std::string(arg));
        } else if (have_data_file) {
            return usage_error("データファイルは一つだけ指定してください（「" + data_file + "」と「" +
                               std::string(arg) + "」）");
        } else {
            data_file = std::string(arg);
            have_data_file = true;
        }
    }

    if (!have_data_file) data_file = "RAV.DAT";
    if (check) {
        if (!output.empty() || !pdf.empty() || exports.any() || strict)
            return usage_error(
                "--check はデータファイルを確かめるだけです。--output、--pdf、--profiles、--csv、--inp、--strict "
                "とは一緒に指定できません");
        return check_only(data_file);
    }
    for (const auto& [option, path] :
         {std::pair{"--output", output}, std::pair{"--pdf", pdf}, std::pair{"--inp", exports.inp_file()}}) {
        if (path.empty() || !is_data_file(path, data_file)) continue;
        std::cerr << "zef: " << option << " " << path << " はデータファイル「" << data_file
                  << "」と同じファイルです。データファイルを守るため計算しません\n";
        return kExitUsage;
    }

    // The report's folder is created as the exports' folders are.
    const std::filesystem::path output_folder = std::filesystem::path(output).parent_path();
    std::string why;
    if (!output_folder.empty() && !zef::make_output_folder(output_folder, why))
        return usage_error("--output の出力先のフォルダを作れません: " + why);
    if (!exports.prepare(export_error)) return usage_error(export_error);

    PrintingTerminalUi ui(yes, pdf);
    zef::Run run(ui);
    run.st.data_file_path = data_file;
    run.strict = strict;
    run.report.encoding = encoding;
    if (!output.empty()) {
        run.report.path = output;
    } else {
        // The report goes to the data file's folder, as choosing the file in the window does.
        std::filesystem::path folder = std::filesystem::path(run.st.data_file_path).parent_path();
        run.report.path = (folder / "出力結果.txt").string();
    }
    exports.attach(run, ui.profile_renderer());

    zef::RunOutcome outcome = zef::run_calculation(run);
    std::cout.flush();
    if (!pdf.empty() && run.st.report_is_open == 1 && run.st.output_target == 1)
        std::cerr << "zef: --pdf " << pdf << " は使いませんでした: このデータの出力先は出力結果ファイル「"
                  << run.report.path << "」です（制御パラメータの結果 = 1）\n";
    if (!ui.findings().empty())
        std::cerr << "データファイルの確認: " << zef::findings_summary(ui.findings())
                  << "（一覧はこの上に出しました）\n";
    // A completed run whose exports failed ends as failed; the report stays as it is.
    if (!exports.finish(run, outcome, std::cerr) && outcome == zef::RunOutcome::Completed) return kExitFailed;
    switch (outcome) {
        case zef::RunOutcome::Completed: return kExitCompleted;
        case zef::RunOutcome::Declined: return kExitDeclined;
        case zef::RunOutcome::Failed: return kExitFailed;
    }
    return kExitFailed;
}
