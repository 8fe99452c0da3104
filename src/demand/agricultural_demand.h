// The water every node takes in the current case, from areas, soils and periods.
#pragma once

namespace zef {

struct Run;

// Fills node_demand for the current case (and the demand component tables) and prepares the
// outflow totals of the initial flow distribution, which follows it in the case loop.
void compute_agricultural_demand(Run& run);

}  // namespace zef
