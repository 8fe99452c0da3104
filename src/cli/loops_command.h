// zef --loops: the data file with its loop list (管網構成) made from its topology, written beside it.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/terminal_options.h"
#include "io/finding.h"

namespace zef {

// Makes the loop list of `o.data_file` and writes the file to `o.design.out` or beside the data
// file; what it wrote goes to `out`, a refusal to `err`. Returns the exit status: 0 written,
// 1 refused or not written, 2 an output that is the data file itself.
int run_loops_command(const TerminalOptions& o, std::ostream& out, std::ostream& err);

// What the terminal adds to the summary line of the data file's check when some findings are
// mended by the loop list made from the topology: how many, and the command; empty otherwise.
std::string loop_list_remedy_note(const std::vector<Finding>& findings);

}  // namespace zef
