// zef --design: the least-cost diameters of a network, written beside it.
#pragma once

#include <iosfwd>

#include "cli/terminal_options.h"

namespace zef {

// Designs the network of `o.data_file`; messages go to `out` and `err`. Returns the exit
// status: 0 designed, 1 failed.
int run_design_command(const TerminalOptions& o, std::ostream& out, std::ostream& err);

}  // namespace zef
