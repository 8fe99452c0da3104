// Static head levels along the loops.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

void compute_static_heads(Run& run, const LoopPipeIndex& index);

}  // namespace zef
