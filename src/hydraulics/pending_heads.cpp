// Placeholder until the pipe-end data, grades and static heads are built.
#include "app/run.h"
#include "hydraulics/hydraulic_grade.h"
#include "hydraulics/pipe_end_data.h"
#include "hydraulics/static_heads.h"
#include "io/progress_log.h"

namespace zef {

void mark_control_pipes(Run& run) { fail_run(run, "mark_control_pipes is not built yet"); }
void collect_pipe_end_data(Run& run) { fail_run(run, "collect_pipe_end_data is not built yet"); }
void compute_hydraulic_grade(Run& run) { fail_run(run, "compute_hydraulic_grade is not built yet"); }
void compute_static_heads(Run& run) { fail_run(run, "compute_static_heads is not built yet"); }

}  // namespace zef
