// Readers of the network sections and the link and loop-pipe tables built from them.
#pragma once

#include <cstdint>
#include <string>

namespace zef {

struct Run;

void read_pipe_topology(Run& run);
void read_loop_list(Run& run);
void read_node_data(Run& run);
void read_misc_supply_and_pressure_nodes(Run& run);
void build_network_tables(Run& run);

// Where node n stands in the data file, for a cause about the node once the file has been
// read: "データファイル「…」12行目（管路構成の節点 A）"; empty for an unknown node.
std::string topology_record_place(const Run& run, int32_t node);
// Fails the run with the place of node n's record followed by the cause; the place stands
// for the data file position in the cause line.
[[noreturn]] void fail_at_node(const Run& run, const std::string& cause, int32_t node);

}  // namespace zef
