// Hardy-Cross balancing of the closed loops with Hazen-Williams head losses.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

// `wide_vectors`: whether the balancing may use the processor's wider vector instructions (AVX)
// where it has them. The results are the same bits either way; tests compare the two.
// Every call goes through the entry with C linkage, whose plain symbol name a test can route
// through a comparison (the linker's --wrap).
extern "C" void zef_balance_loops(Run& run, const LoopPipeIndex& index, bool wide_vectors);
inline void balance_loops(Run& run, const LoopPipeIndex& index, bool wide_vectors = true) {
    zef_balance_loops(run, index, wide_vectors);
}

}  // namespace zef
