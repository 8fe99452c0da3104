// Static head levels along the loops.
#pragma once

namespace zef {

struct Run;

void compute_static_heads(Run& run);

}  // namespace zef
