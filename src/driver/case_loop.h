// The case loop: every design period, in a design pass and a final pass when the
// diameters are designed, otherwise in the final pass only.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;
class ResultsObserver;

// Every case of the run; the results of each final-pass case go to `observer` (when given).
void run_design_cases(Run& run, const LoopPipeIndex& index, ResultsObserver* observer = nullptr);
void reset_case_counters(Run& run);

}  // namespace zef
