// Designed diameters (design pass) and the pipe type and C value of every loop pipe.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

void select_diameters(Run& run, const LoopPipeIndex& index);
void assign_pipe_types(Run& run);

}  // namespace zef
