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
#if ZEF_WITH_QT
#include "cli/print_loader.h"
#endif

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDeclined = 3;

constexpr std::string_view kUsage =
    "usage: zef [--yes] [--strict] [--output PATH] [--report-encoding cp932|utf-8] [--pdf FILE]\n"
    "           [--profiles DIR] [--csv DIR] [--csv-encoding utf-8|cp932] [--inp FILE [--period N]]\n"
    "           [DATAFILE]\n"
    "       zef --check [DATAFILE]\n"
    "\n"
    "Computes the hydraulics of the pipe network described by DATAFILE (default RAV.DAT)\n"
    "and writes the report 出力結果.txt next to the data file.\n"
    "\n"
    "  --check                  check the data file only: list what it finds, write no\n"
    "                           report, ask nothing; exit status 1 when it finds a problem\n"
    "  --strict                 fail the run before its first case when the check of the\n"
    "                           data file finds a warning\n"
    "  --yes                    answer はい to every question\n"
    "  --output PATH            write the report to PATH\n"
    "  --report-encoding ENC    cp932 (default) or utf-8\n"
    "  --pdf FILE               print a report meant for the printer (結果 not 1) into\n"
    "                           the PDF file FILE instead of the default printer\n"
    "  --profiles DIR           draw the hydraulic grade profile of every loop and period\n"
    "                           into the folder DIR, as SVG and PDF\n"
    "  --csv DIR                write the node and pipe results of every period into the\n"
    "                           folder DIR as CSV files\n"
    "  --csv-encoding ENC       utf-8 (with a byte-order mark, default) or cp932\n"
    "  --inp FILE               write the network of a period as an EPANET input file\n"
    "  --period N               the period of --inp (default 1, the normal period)\n"
    "  --help                   show this help\n"
    "  --version                show the version\n";

int usage_error(const std::string& message) {
    std::cerr << "zef: " << message << "\n" << kUsage;
    return kExitUsage;
}

// True when `path` is the data file itself, under another name or through a link: writing
// the report there would destroy the project.
bool is_data_file(const std::string& path, const std::string& data_file) {
    std::error_code ec;
    return std::filesystem::equivalent(path, data_file, ec) && !ec;
}

// The user interface of `--check`: no progress lines, every question answered はい.
class QuietUi : public zef::UserInterface {
public:
    void append_progress_line(const std::string&) override {}
    int16_t show_dialog(const std::string&, int16_t, const std::string&) override { return kFirstButton; }
};

// Lists what the check of the data file finds on standard output, ending with a summary line.
int check_only(const std::string& data_file) {
    QuietUi ui;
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
            std::cout << kUsage;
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
            if (i + 1 >= argc) return usage_error(std::string(arg) + " needs a value");
            std::string value = argv[++i];
            if (arg == "--output") {
                output = value;
            } else if (arg == "--pdf") {
                if (value.empty()) return usage_error("--pdf needs a file name");
                pdf = value;
            } else if (value == "cp932") {
                encoding = zef::ReportEncoding::Cp932;
            } else if (value == "utf-8" || value == "utf8") {
                encoding = zef::ReportEncoding::Utf8;
            } else {
                return usage_error("unknown report encoding: " + value);
            }
        } else if (auto taken = exports.take(argc, argv, i, export_error); taken != zef::ExportOptions::Take::NotMine) {
            if (taken == zef::ExportOptions::Take::Bad) return usage_error(export_error);
        } else if (arg.size() > 1 && arg[0] == '-') {
            return usage_error("unknown option: " + std::string(arg));
        } else if (have_data_file) {
            return usage_error("only one data file may be given");
        } else {
            data_file = std::string(arg);
            have_data_file = true;
        }
    }

    if (!have_data_file) data_file = "RAV.DAT";
    if (check) {
        if (!output.empty() || !pdf.empty() || exports.any() || strict)
            return usage_error("--check writes nothing and computes nothing: it takes only the data file");
        return check_only(data_file);
    }
    for (const auto& [option, path] :
         {std::pair{"--output", output}, std::pair{"--pdf", pdf}, std::pair{"--inp", exports.inp_file()}}) {
        if (path.empty() || !is_data_file(path, data_file)) continue;
        std::cerr << "zef: " << option << " " << path << " is the data file " << data_file
                  << " itself; the report would overwrite it\n";
        return kExitUsage;
    }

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
    if (!ui.findings().empty())
        std::cerr << "データファイルの確認: " << zef::findings_summary(ui.findings())
                  << "（一覧は計算の前に標準エラー出力へ出しました）\n";
    // A completed run whose exports failed ends as failed; the report stays as it is.
    if (!exports.finish(run, outcome, std::cerr) && outcome == zef::RunOutcome::Completed) return kExitFailed;
    switch (outcome) {
        case zef::RunOutcome::Completed: return kExitCompleted;
        case zef::RunOutcome::Declined: return kExitDeclined;
        case zef::RunOutcome::Failed: return kExitFailed;
    }
    return kExitFailed;
}
