// zef --loops: the data file with its loop list (管網構成) made from its topology, written beside it.
#pragma once

#include <iosfwd>

#include "cli/terminal_options.h"
#include "io/finding.h"

namespace zef {

// Makes the loop list of `o.data_file` and writes the file to `o.design.out` or beside the data
// file; what it wrote goes to `out`, a refusal to `err`. Returns the exit status: 0 written,
// 1 refused or not written, 2 an output that is the data file itself.
int run_loops_command(const TerminalOptions& o, std::ostream& out, std::ostream& err);

// A finding as the terminal lists it: with the command that mends it, when one does.
std::string terminal_finding_text(const Finding& f);

}  // namespace zef
