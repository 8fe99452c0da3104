// Ground heights and pressure-control values at both ends of every loop pipe.
#pragma once

namespace zef {

struct Run;

void mark_control_pipes(Run& run);
void collect_pipe_end_data(Run& run);

}  // namespace zef
