// Hydraulic gradient and velocity of every loop pipe, for the reports.
#pragma once

namespace zef {

struct Run;

void compute_pipe_velocities(Run& run);

}  // namespace zef
