// The printer target of the terminal program as a module of its own (zef-print.so), loaded
// when the first report goes to the printer: a run that writes its report to a file starts
// without loading Qt. See print_loader.h.
#include <memory>
#include <string>

#include "print/headless_application.h"
#include "print/page_printer.h"
#include "print/profile_drawing.h"

extern "C" {

// Creates the application that printing needs; it must outlive every printer opened.
void* zef_print_start() {
    auto* application = new zef::HeadlessGuiApplication;
    application->ensure();
    return application;
}

void zef_print_stop(void* application) { delete static_cast<zef::HeadlessGuiApplication*>(application); }

// render_profile (profile_drawing.h).
bool zef_print_profile(const zef::GradeProfile& profile, std::string& svg, std::string& pdf, std::string& why) {
    return zef::render_profile(profile, svg, pdf, why);
}

// open_report_printer (page_printer.h).
void zef_print_open(const std::string& pdf_path, std::string& why, std::shared_ptr<zef::Printer>& printer) {
    printer = zef::open_report_printer(pdf_path, why);
}

}  // extern "C"
