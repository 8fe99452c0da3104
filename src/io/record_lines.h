// Where the records of a data file stand: the line of every record and entry that a later
// cause or finding names, filled by the section readers as they read. The reading owns it
// (`DataFile::record_lines`); index 0 of every list is unused, as in the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zef {

struct RecordLines {
    // A node record of a node data section: its line and the node label it gives.
    struct NodeRecord {
        int line = 0;
        std::string label;
    };
    // The topology record of every node, by node number.
    std::vector<int> topology;
    // The node whose topology record holds each link, by link number in topology order.
    std::vector<int32_t> link_node;
    // The loop list's entries, by entry, and the first entry of every loop, by loop.
    std::vector<int> loop_entry, loop;
    // The pressure-control nodes and the secondary sources, by their number.
    std::vector<int> pressure_node, sub_source;
    // The node records of the area, period flow and miscellaneous supply sections.
    std::vector<NodeRecord> node_area, node_flow, node_units;

    // Entry k of a list of lines, 0 where there is none.
    static int at(const std::vector<int>& lines, int32_t k) {
        return k >= 0 && static_cast<size_t>(k) < lines.size() ? lines[static_cast<size_t>(k)] : 0;
    }
};

}  // namespace zef
