// The loop list (管網構成) made from the topology (管路構成): the closed loops of a shortest
// cycle basis, numbered from the source outward, and the open paths that cover every link in no
// closed loop, each starting at a node that the loops and paths before it have reached. The
// topology alone decides it; a hand-written list is read as it always was.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zef {

// A topology row as the generator needs it: the node's name and its three branches.
struct TopologyRow {
    struct Branch {
        std::string next;   // the following node (empty when the slot is free)
        bool link = false;  // a diameter above 0: a pipe of the network
    };
    std::string name;
    std::array<Branch, 3> branches;
    int line = 0;  // the row's line in the data file
};

// One loop of the list: row indices from 0 (row 0 is the source) in walking order; a closed
// loop ends with its first node.
struct GeneratedLoop {
    std::vector<int32_t> nodes;
    bool closed = false;
};

struct LoopListPlan {
    std::vector<GeneratedLoop> loops;  // in list order
    int32_t closed = 0;
    int32_t open = 0;
    int32_t entries = 0;  // names, the empty entries between loops and the final "E"
    // The closed loops of some part of the network are the faces of a drawing in the plane: the
    // shortest cycles, taken shortest first, ran out before that part had its loops (they would
    // have put a link in a third loop or walked it the same way as another loop).
    bool faces_used = false;
};

// Why a topology cannot make a valid loop list: the line of the row at fault (0 when no single
// row is) and the cause in the engineer's words.
struct LoopListRefusal {
    int line = 0;
    std::string cause;
};

// The loop list's capacities: its entries (names, empty entries and the final "E") and loops.
constexpr int32_t kLoopListEntries = 1000;
constexpr int32_t kLoopListLoops = 500;

// Makes the loop list of the topology's rows (node records in file order, the end record left
// out). Returns false with the refusal when no valid list exists: a row without a name or with
// the name of another, a link to no node or to its own node, a link after a free slot, two links
// between the same two nodes, more than three links ending at a node, a node that no link joins
// to the source, no link at all, a part of the network that cannot be drawn in the plane, more
// loops or entries than the list holds.
bool plan_loop_list(const std::vector<TopologyRow>& rows, LoopListPlan& plan, LoopListRefusal& refusal);

// The 入 and 出 every row should have: the links that end at its node and the links of its row.
// A following node that names no row counts for none.
void count_row_links(const std::vector<TopologyRow>& rows, std::vector<int>& in, std::vector<int>& out);

}  // namespace zef
