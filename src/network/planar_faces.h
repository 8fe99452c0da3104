// The faces of a drawing in the plane of a 2-connected graph (the left-right planarity test and
// its embedding), for the closed loops of a part of the network whose shortest cycles cannot be
// its loops.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace zef {

// A face as the walk around it: its nodes, the first repeated at the end, and the edges between
// them. Every edge is walked once in each direction by the faces on its two sides.
struct PlaneFace {
    std::vector<int32_t> nodes;
    std::vector<int32_t> edges;
};

// The faces of a drawing of the simple, 2-connected graph of `node_count` nodes and the edges
// given (pairs of nodes, at least three edges), or false when the graph has no drawing in the
// plane without crossings.
bool planar_faces(int32_t node_count, const std::vector<std::pair<int32_t, int32_t>>& edges,
                  std::vector<PlaneFace>& faces);

}  // namespace zef
