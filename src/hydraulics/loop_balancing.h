// Hardy-Cross balancing of the closed loops with Hazen-Williams head losses.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

// `wide_vectors`: whether the balancing may use the processor's wider vector instructions (AVX)
// where it has them. The results are the same bits either way; tests compare the two.
void balance_loops(Run& run, const LoopPipeIndex& index, bool wide_vectors = true);

}  // namespace zef
