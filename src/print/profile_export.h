// The grade profiles as files: for every final-pass case, one SVG and one PDF per loop.
#pragma once

#include <filesystem>

#include "export/file_export.h"

namespace zef {

// Writes period<N>-loop<L>.svg and period<N>-loop<L>.pdf into `folder`, which it creates
// with the first case unless it exists. Needs a QGuiApplication while the run lasts.
class ProfileExport final : public FileExport {
public:
    explicit ProfileExport(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void case_done(const Run& run) override;

private:
    std::filesystem::path folder_;
    bool folder_checked_ = false;
    bool folder_ok_ = false;
};

// The folder the window writes the profiles to: 動水勾配線図 next to the report file.
std::filesystem::path profile_folder_next_to(const std::filesystem::path& report_file);

}  // namespace zef
