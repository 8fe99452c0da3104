// Accumulated head losses and hydraulic grade along the loops.
#pragma once

namespace zef {

struct Run;

void compute_hydraulic_grade(Run& run);

}  // namespace zef
