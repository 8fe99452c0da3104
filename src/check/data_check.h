// The check of the data file: what the calculation reads without failing but cannot mean (a
// soil that does not exist, a link in no loop, a closed loop without its return, ...). Each
// finding names the data file line and says what the calculation takes instead. The checks
// only read the state; the run goes on exactly as without them.
//
// The driver calls each stage right after the sections it needs are read, so that a later
// failure of the reading still shows what was found before it.
#pragma once

#include <vector>

#include "io/finding.h"

namespace zef {

struct Run;

// After the topology: duplicated rows, following nodes that are no node, links without length,
// pipe types beyond the types.
void check_topology(Run& run);
// After the loop list: names that are no node, pipes that join no link, loops of one name.
void check_loop_list(Run& run);
// After the link and loop-pipe tables are built: links in no loop or in too many, the walks of
// shared links, open paths that look like closed loops without their return, the node records,
// the pressure-control nodes and secondary sources, diameters outside the price table.
void check_network(Run& run);

// Everything found so far, the reading's own findings included, in line order (findings of
// no single line last).
std::vector<Finding> collected_findings(const Run& run);

// Shows the findings once (the user interface's list) and, for a strict run with warnings,
// fails the run before its first case.
void report_findings(Run& run);

}  // namespace zef
