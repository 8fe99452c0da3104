// The terminal program's printer target, in the module zef-print.so next to the program,
// loaded on first use: starting Qt costs a run several milliseconds, and most runs write
// their report to a file.
#pragma once

#include <memory>
#include <string>

#include "export/grade_profile.h"
#include "io/user_interface.h"

namespace zef {

class PrintLoader {
public:
    PrintLoader() = default;
    ~PrintLoader();
    PrintLoader(const PrintLoader&) = delete;
    PrintLoader& operator=(const PrintLoader&) = delete;

    // The PDF file `pdf_path` when it is not empty, otherwise the system's default printer;
    // nullptr with the reason in `why` when neither can be opened or the module is missing.
    std::shared_ptr<Printer> open(const std::string& pdf_path, std::string& why);

    // The grade profile drawn as SVG and PDF (a renderer of export/profile_export.h).
    bool render_profile(const GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why);

private:
    // Loads the module and starts its application once; false with the reason.
    bool load(std::string& why);

    void* module_ = nullptr;
    void* application_ = nullptr;  // outlives every printer opened
    void (*stop_)(void*) = nullptr;
    void (*open_)(const std::string&, std::string&, std::shared_ptr<Printer>&) = nullptr;
    bool (*render_)(const GradeProfile&, std::string&, std::string&, std::string&) = nullptr;
};

}  // namespace zef
