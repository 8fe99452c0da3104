/*
 * For each finished case, this makes sure the output folder exists, draws every loop's grade
 * profile with the renderer it was given, and writes the SVG and PDF side by side. A folder that
 * cannot be made stops every later case, while a failed drawing skips only its own loop.
 */
#include "export/profile_export.h"

namespace zef {

void ProfileExport::case_done(const Run& run, const CaseResults& results) {
    // The folder is tried with the first case only, and the outcome is kept, so a folder that
    // cannot be made gives one error rather than one per case.
    if (!folder_checked_) {
        folder_checked_ = true;
        std::string why;
        folder_ok_ = make_output_folder(folder_, why);
        if (!folder_ok_) add_error("出力先のフォルダを作れません: " + why);
    }
    if (!folder_ok_) return;
    for (const GradeProfile& profile : grade_profiles(run, results)) {
        const std::string stem = period_file_name(profile.period, "loop" + std::to_string(profile.loop));
        std::string svg, pdf, why;
        if (!render_(profile, svg, pdf, why)) {
            add_error((folder_ / stem).string() + ": 動水勾配線図を描けませんでした" +
                      (why.empty() ? "" : "（" + why + "）"));
            continue;
        }
        write_file(folder_ / (stem + ".svg"), svg);
        write_file(folder_ / (stem + ".pdf"), pdf);
    }
}

std::optional<OutputPlace> ProfileExport::output_place() const {
    if (written().empty()) return std::nullopt;
    // The place shown is the folder of the first file written.
    return OutputPlace{"動水勾配線図", written().front().parent_path().string()};
}

std::filesystem::path profile_folder_next_to(const std::filesystem::path& report_file) {
    return report_file.parent_path() / "動水勾配線図";
}

}  // namespace zef
