// Readers of the network sections and the link and loop-pipe tables built from them.
#pragma once

namespace zef {

struct Run;

void read_pipe_topology(Run& run);
void read_loop_list(Run& run);
void read_node_data(Run& run);
void read_misc_supply_and_pressure_nodes(Run& run);
void build_network_tables(Run& run);

}  // namespace zef
