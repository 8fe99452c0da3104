// The terminal program's command line as one value: what to do, and with which options.
#pragma once

#include <string>
#include <string_view>

#include "cli/export_options.h"
#include "io/report_file.h"

namespace zef {

struct TerminalOptions {
    enum class Action { Run, Check, Help, Version, UsageError };
    Action action = Action::Run;
    std::string usage_error;  // the message of a usage error

    bool yes = false;     // --yes
    bool strict = false;  // --strict
    std::string output;   // --output PATH
    std::string pdf;      // --pdf FILE
    ReportEncoding encoding = ReportEncoding::Cp932;
    std::string data_file = "RAV.DAT";
    ExportOptions exports;
};

// Reads the arguments (argv[1] ..). A usage error is an action of its own, with its message;
// --help and --version win over anything before them, as they are met.
TerminalOptions parse_terminal_options(int argc, char** argv);

// The synopsis that a usage error repeats, and the rest of the help of --help.
extern const std::string_view kTerminalSynopsis;
extern const std::string_view kTerminalHelpDetails;

}  // namespace zef
