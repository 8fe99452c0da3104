// The case loop: every design period, in a design pass and a final pass when the
// diameters are designed, otherwise in the final pass only.
#pragma once

namespace zef {

struct Run;

void run_design_cases(Run& run);
void reset_case_counters(Run& run);

}  // namespace zef
