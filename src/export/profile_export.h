// The grade profiles as files: for every final-pass case, one SVG and one PDF per loop.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "export/file_export.h"
#include "export/grade_profile.h"

namespace zef {

// Draws a profile as an SVG document and a one-page PDF; false when it cannot be drawn, with
// the reason in `why`. The drawing needs the toolkit, which the front-end provides.
using ProfileRenderer =
    std::function<bool(const GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why)>;

// Writes period<N>-loop<L>.svg and period<N>-loop<L>.pdf into `folder`, which it creates
// with the first case unless it exists.
class ProfileExport final : public FileExport {
public:
    ProfileExport(std::filesystem::path folder, ProfileRenderer render)
        : folder_(std::move(folder)), render_(std::move(render)) {}
    void case_done(const Run& run, const CaseResults& results) override;
    std::optional<OutputPlace> output_place() const override;

private:
    std::filesystem::path folder_;
    ProfileRenderer render_;
    bool folder_checked_ = false;
    bool folder_ok_ = false;
};

// The folder the window writes the profiles to: 動水勾配線図 next to the report file.
std::filesystem::path profile_folder_next_to(const std::filesystem::path& report_file);

}  // namespace zef
