// Designed diameters (design pass) and the pipe type and C value of every loop pipe.
#pragma once

namespace zef {

struct Run;

void select_diameters(Run& run);
void assign_pipe_types(Run& run);

}  // namespace zef
