// The first flows of a case: node demands carried back to the source link by link, then
// copied into the loop table in each loop's walking direction.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

void distribute_initial_flows(Run& run);
void set_up_loop_flows(Run& run, const LoopPipeIndex& index);

}  // namespace zef
