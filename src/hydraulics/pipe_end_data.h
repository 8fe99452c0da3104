// Ground heights and pressure-control values at both ends of every loop pipe.
#pragma once

namespace zef {

struct Run;
class LoopPipeIndex;

void mark_control_pipes(Run& run);
// `closed_loop_pressure_change` is the pressure change shared by the pressure-control nodes of
// the closed loops: found in the first case that has one and kept by the caller for the rest of
// the run (0 before).
void collect_pipe_end_data(Run& run, const LoopPipeIndex& index, float& closed_loop_pressure_change);

}  // namespace zef
