// Accumulated head losses and hydraulic grade along the loops.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

void compute_hydraulic_grade(Run& run, const LoopPipeIndex& index);

}  // namespace zef
