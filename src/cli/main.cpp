// zef: the terminal front-end. One run per start; the exit status tells how it ended.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/design_command.h"
#include "cli/loops_command.h"
#include "cli/terminal_options.h"
#include "driver/run_driver.h"
#include "driver/version.h"
#include "export/file_export.h"
#include "frontend/transcript_ui.h"
#if ZEF_WITH_QT
#include "cli/print_loader.h"
#endif

namespace {

constexpr int kExitCompleted = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitDeclined = 3;

int usage_error(const std::string& message) {
    std::cerr << "zef: " << message << "\n" << zef::kTerminalSynopsis << "説明は zef --help で表示します。\n";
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
    std::cout << "データファイル「" << data_file << "」の確認: " << zef::findings_summary(findings)
              << zef::loop_list_remedy_note(findings) << "\n";
    return zef::has_problems(findings) ? kExitFailed : kExitCompleted;
}

// The terminal's user interface with the printer target: the default printer or a PDF file.
class PrintingTerminalUi : public zef::TranscriptUi {
public:
    PrintingTerminalUi(bool answer_yes, std::string pdf_path)
        : TranscriptUi(std::cin, std::cout, answer_yes), pdf_path_(std::move(pdf_path)) {}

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
    using Action = zef::TerminalOptions::Action;
    zef::TerminalOptions o = zef::parse_terminal_options(argc, argv);
    switch (o.action) {
        case Action::Help: std::cout << zef::kTerminalSynopsis << zef::kTerminalHelpDetails; return kExitCompleted;
        case Action::Version: std::cout << "zef " << zef::program_version() << "\n"; return kExitCompleted;
        case Action::UsageError: return usage_error(o.usage_error);
        case Action::Check: return check_only(o.data_file);
        case Action::Design: return zef::run_design_command(o, std::cout, std::cerr);
        case Action::Loops: return zef::run_loops_command(o, std::cout, std::cerr);
        case Action::Run: break;
    }
    for (const auto& [option, path] :
         {std::pair{"--output", o.output}, std::pair{"--pdf", o.pdf}, std::pair{"--inp", o.exports.inp_file()}}) {
        if (path.empty() || !is_data_file(path, o.data_file)) continue;
        std::cerr << "zef: " << option << " " << path << " はデータファイル「" << o.data_file
                  << "」と同じファイルです。データファイルを守るため計算しません\n";
        return kExitUsage;
    }

    // The report's folder is created as the exports' folders are.
    const std::filesystem::path output_folder = std::filesystem::path(o.output).parent_path();
    std::string why;
    if (!output_folder.empty() && !zef::make_output_folder(output_folder, why))
        return usage_error("--output の出力先のフォルダを作れません: " + why);
    std::string export_error;
    if (!o.exports.prepare(export_error)) return usage_error(export_error);

    PrintingTerminalUi ui(o.yes, o.pdf);
    zef::Run run(ui);
    run.st.data_file_path = o.data_file;
    run.report.encoding = o.encoding;
    // The report goes to the data file's folder, as choosing the file in the window does.
    run.report.path = !o.output.empty() ? o.output : zef::report_path_beside(o.data_file);
    zef::RunSettings settings;
    settings.strict = o.strict;
    o.exports.attach(settings, ui.profile_renderer());

    zef::RunOutcome outcome = zef::run_calculation(run, settings);
    std::cout.flush();
    if (!o.pdf.empty() && run.st.report_is_open == 1 && run.st.output_target == 1)
        std::cerr << "zef: --pdf " << o.pdf << " は使いませんでした: このデータの出力先は出力結果ファイル「"
                  << run.report.path << "」です（制御パラメータの結果 = 1）\n";
    for (const zef::FindingSource source : {zef::FindingSource::DataFile, zef::FindingSource::Results})
        if (!ui.findings(source).empty())
            std::cerr << zef::check_name(source) << ": " << zef::findings_summary(ui.findings(source))
                      << "（一覧はこの上に出しました）" << zef::loop_list_remedy_note(ui.findings(source)) << "\n";
    // A completed run whose exports failed ends as failed; the report stays as it is.
    if (!o.exports.finish(run, outcome, std::cerr) && outcome == zef::RunOutcome::Completed) return kExitFailed;
    switch (outcome) {
        case zef::RunOutcome::Completed: return kExitCompleted;
        case zef::RunOutcome::Declined: return kExitDeclined;
        case zef::RunOutcome::Failed: return kExitFailed;
    }
    return kExitFailed;
}
