// The diameter study: every link with its diameter and the effective head at its
// downstream node, shown screen by screen and printed in the design pass.
#pragma once

namespace zef {

struct Run;
struct CaseResults;

// The listing and the printing of the results' study links (design pass with designed
// diameters); in every case the counters of the tables that follow start from 0.
void report_diameter_study(Run& run, const CaseResults& results);

}  // namespace zef
