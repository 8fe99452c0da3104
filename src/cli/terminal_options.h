// The terminal program's command line as one value: what to do, and with which options.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/export_options.h"
#include "io/report_file.h"

namespace zef {

struct TerminalOptions {
    enum class Action { Run, Check, Design, Loops, Help, Version, UsageError };
    Action action = Action::Run;
    std::string usage_error;  // the message of a usage error

    bool yes = false;     // --yes
    bool strict = false;  // --strict
    std::string output;   // --output PATH
    std::string pdf;      // --pdf FILE
    ReportEncoding encoding = ReportEncoding::Cp932;
    std::string data_file = "RAV.DAT";
    ExportOptions exports;

    // --design: the least-cost diameters of the data file's or an EPANET network's designed links.
    struct DesignOptions {
        std::string catalogue;  // --catalogue FILE (EPANET networks)
        double min_head = 0;    // --min-head METRES
        bool have_min_head = false;
        std::string min_head_file;  // --min-head-file FILE (projects)
        double max_velocity = 0;    // --max-velocity M/S; 0 for none
        std::string out;            // --out FILE (EPANET networks, and the file --loops writes)
        std::uint64_t seed = 1;     // --seed N
        double time_limit = 0;      // --time-limit SECONDS; 0 for none
        long evaluations = 50000;   // --evaluations N
        int threads = 2;            // --threads N
    } design;
};

// Reads the arguments (argv[1] ..). A usage error is an action of its own, with its message;
// --help and --version win over anything before them, as they are met.
TerminalOptions parse_terminal_options(int argc, char** argv);

// The synopsis that a usage error repeats, and the rest of the help of --help.
extern const std::string_view kTerminalSynopsis;
extern const std::string_view kTerminalHelpDetails;

}  // namespace zef
