// Placeholder until the network readers are built; a run stops at the first of them.
#include "network/network_model.h"

#include "app/run.h"
#include "io/progress_log.h"

namespace zef {

void read_pipe_topology(Run& run) { fail_run(run, "read_pipe_topology is not built yet"); }
void read_loop_list(Run& run) { fail_run(run, "read_loop_list is not built yet"); }
void read_node_data(Run& run) { fail_run(run, "read_node_data is not built yet"); }
void read_misc_supply_and_pressure_nodes(Run& run) { fail_run(run, "read_misc_supply_and_pressure_nodes is not built yet"); }
void build_network_tables(Run& run) { fail_run(run, "build_network_tables is not built yet"); }

}  // namespace zef
