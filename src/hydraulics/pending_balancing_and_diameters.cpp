// Placeholder until the balancing, the diameter selection and the velocities are built.
#include "app/run.h"
#include "hydraulics/diameter_selection.h"
#include "hydraulics/loop_balancing.h"
#include "io/progress_log.h"
#include "reports/pipe_velocity.h"

namespace zef {

void balance_loops(Run& run) { fail_run(run, "balance_loops is not built yet"); }
void select_diameters(Run& run) { fail_run(run, "select_diameters is not built yet"); }
void assign_pipe_types(Run& run) { fail_run(run, "assign_pipe_types is not built yet"); }
void compute_pipe_velocities(Run& run) { fail_run(run, "compute_pipe_velocities is not built yet"); }

}  // namespace zef
