/*
 * Writes each case's grade profiles as files, an SVG and a PDF per profile, named from the
 * profile's period and loop number.
 */
#include "print/profile_export.h"

#include "print/profile_drawing.h"

namespace zef {

void ProfileExport::case_done(const Run& run) {
    // The folder is tried only with the first case; a failure adds one error, and every later case
    // returns at once without drawing anything.
    if (!folder_checked_) {
        folder_checked_ = true;
        std::string why;
        folder_ok_ = make_output_folder(folder_, why);
        if (!folder_ok_) add_error("cannot create the folder " + why);
    }
    if (!folder_ok_) return;
    for (const GradeProfile& profile : grade_profiles(run)) {
        const std::string stem = period_file_name(profile.period, "loop" + std::to_string(profile.loop));
        const QByteArray svg = profile_svg(profile);
        const QByteArray pdf = profile_pdf(profile);
        // Both files are written or neither: if either drawing comes back empty, the profile loses
        // its pair and adds one error.
        if (svg.isEmpty() || pdf.isEmpty()) {
            add_error((folder_ / stem).string() + ": the profile could not be drawn");
            continue;
        }
        write_file(folder_ / (stem + ".svg"), std::string_view(svg.constData(), static_cast<size_t>(svg.size())));
        write_file(folder_ / (stem + ".pdf"), std::string_view(pdf.constData(), static_cast<size_t>(pdf.size())));
    }
}

std::filesystem::path profile_folder_next_to(const std::filesystem::path& report_file) {
    return report_file.parent_path() / "動水勾配線図";
}

}  // namespace zef
