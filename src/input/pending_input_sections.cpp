// Placeholder until the section readers are built; a run stops at the first of them.
#include "input/input_sections.h"

#include "app/run.h"
#include "io/progress_log.h"

namespace zef {

void read_control_parameters(Run& run) { fail_run(run, "read_control_parameters is not built yet"); }
void read_general_parameters(Run& run) { fail_run(run, "read_general_parameters is not built yet"); }
void read_demand_parameters(Run& run) { fail_run(run, "read_demand_parameters is not built yet"); }
void read_title_and_period_names(Run& run) { fail_run(run, "read_title_and_period_names is not built yet"); }
void read_pipe_types(Run& run) { fail_run(run, "read_pipe_types is not built yet"); }
void read_diameter_price_table(Run& run) { fail_run(run, "read_diameter_price_table is not built yet"); }
void read_design_criteria(Run& run) { fail_run(run, "read_design_criteria is not built yet"); }

}  // namespace zef
