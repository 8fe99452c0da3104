// Placeholder until the demand step and the initial flows are built.
#include "app/run.h"
#include "demand/agricultural_demand.h"
#include "hydraulics/initial_flows.h"
#include "io/progress_log.h"

namespace zef {

void compute_agricultural_demand(Run& run) { fail_run(run, "compute_agricultural_demand is not built yet"); }
void distribute_initial_flows(Run& run) { fail_run(run, "distribute_initial_flows is not built yet"); }
void set_up_loop_flows(Run& run) { fail_run(run, "set_up_loop_flows is not built yet"); }

}  // namespace zef
