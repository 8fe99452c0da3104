// The approximate construction cost as the report and the progress list show it at the end of
// each pass; the cost itself is a result of the case (results/case_results.h).
#pragma once

namespace zef {

struct Run;
struct CaseResults;

// Shows the cost of a case that has one (case 1): the design pass in the progress list, the
// final pass in the report.
void report_construction_cost(Run& run, const CaseResults& results);

}  // namespace zef
