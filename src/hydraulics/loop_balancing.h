// Hardy-Cross balancing of the closed loops with Hazen-Williams head losses.
#pragma once

namespace zef {

struct Run;

void balance_loops(Run& run);

}  // namespace zef
