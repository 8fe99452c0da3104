// The approximate construction cost: pipe lengths by pipe type and nominal diameter, priced
// with the unit price table, shown at the end of each pass.
#pragma once

namespace zef {

struct Run;
struct CaseResults;

// Works in case 1 only: the design pass shows the cost in the progress list, the final pass
// writes it to the report.
void compute_construction_cost(Run& run, const CaseResults& results);

// Releases the tables of the cost (the case loop, after case 1).
void release_cost_tables(Run& run);

}  // namespace zef
