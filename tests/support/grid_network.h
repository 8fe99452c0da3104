// A looped network at the data model's capacity, built straight into the loop tables of a
// run: a square grid of closed loops that share their inner links, with open paths that run
// along the grid's edge and out along branches. Flows satisfy continuity at every node.
// Deterministic: the same parameters give the same network.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/run.h"
#include "splitmix.h"

namespace zef::bench {

struct GridParameters {
    int cells = 10;              // closed loops per side of the grid
    int segments = 2;            // pipes along each side of a loop
    int path_grid_pipes = 6;     // pipes of each open path that run along the grid's edge
    int path_branch_pipes = 14;  // pipes of each open path out along its own branch
    float head_tolerance = 0.001f;
    uint64_t seed = 20240611;
};

struct GridLink {
    int from = 0;  // node numbers, 1-based; the link runs from `from` to `to`
    int to = 0;
    float diameter = 0;  // m
    float length = 0;    // m
    float c_value = 0;
    double flow = 0;  // m3/s in the link's direction
};

struct GridLoopPipe {
    int link = 0;         // index into links (0-based); the link number is link + 1
    bool forward = true;  // walked from the link's `from` to its `to`
};

struct GridLoop {
    bool open = false;
    std::vector<GridLoopPipe> pipes;
};

struct GridNetwork {
    std::vector<std::string> node_names;  // [0] unused; node 1 is the source
    std::vector<double> demand;           // m3/s per node, [0] unused; the source's is minus the total
    std::vector<GridLink> links;
    std::vector<GridLoop> loops;  // closed loops first, then the open paths
    float head_tolerance = 0;

    size_t loop_pipe_total() const {
        size_t n = 0;
        for (const auto& l : loops) n += l.pipes.size();
        return n;
    }
};

inline GridNetwork make_grid_network(const GridParameters& p = {}) {
    Random rnd{p.seed};
    GridNetwork net;
    net.head_tolerance = p.head_tolerance;
    const int span = p.cells * p.segments;  // grid coordinates 0..span

    // Nodes on the grid lines, row by row; node 1 is the corner (0, 0), the source.
    std::vector<int> node_at(static_cast<size_t>((span + 1) * (span + 1)), 0);
    auto at = [&](int x, int y) -> int& { return node_at[static_cast<size_t>(y * (span + 1) + x)]; };
    net.node_names.push_back("");
    for (int y = 0; y <= span; ++y)
        for (int x = 0; x <= span; ++x)
            if (x % p.segments == 0 || y % p.segments == 0) {
                at(x, y) = static_cast<int>(net.node_names.size());
                net.node_names.push_back("N" + std::to_string(net.node_names.size()));
            }

    static const float kDiameters[] = {0.1f, 0.125f, 0.15f, 0.2f, 0.25f, 0.3f, 0.35f, 0.4f, 0.45f, 0.5f};
    static const float kCValues[] = {110, 120, 130, 140, 150};
    // Diameters shrink from the source outwards, as a designed network's do, give or take
    // one size: `reach` is the link's distance from the source as a share of the farthest.
    auto add_link = [&](int from, int to, double reach) {
        GridLink l;
        l.from = from;
        l.to = to;
        const int size = static_cast<int>(std::lround((1 - std::min(reach, 1.0)) * 9)) + rnd.pick(3) - 1;
        l.diameter = kDiameters[std::clamp(size, 0, 9)];
        l.length = static_cast<float>(std::floor(rnd.uniform(50, 300) * 2) / 2);
        l.c_value = kCValues[rnd.pick(5)];
        net.links.push_back(l);
        return static_cast<int>(net.links.size()) - 1;
    };
    // Grid links run in +x and +y, numbered by their start node, then +x before +y.
    std::vector<int> link_right(node_at.size(), -1), link_up(node_at.size(), -1);
    for (int y = 0; y <= span; ++y)
        for (int x = 0; x <= span; ++x) {
            if (at(x, y) == 0) continue;
            const size_t k = static_cast<size_t>(y * (span + 1) + x);
            const double reach = (x + y + 0.5) / (2.0 * span);
            if (x < span && y % p.segments == 0) link_right[k] = add_link(at(x, y), at(x + 1, y), reach);
            if (y < span && x % p.segments == 0) link_up[k] = add_link(at(x, y), at(x, y + 1), reach);
        }
    auto right = [&](int x, int y) { return link_right[static_cast<size_t>(y * (span + 1) + x)]; };
    auto up = [&](int x, int y) { return link_up[static_cast<size_t>(y * (span + 1) + x)]; };

    // Closed loops, cell by cell, each walked counter-clockwise from its lower left corner.
    for (int cy = 0; cy < p.cells; ++cy)
        for (int cx = 0; cx < p.cells; ++cx) {
            GridLoop loop;
            const int x0 = cx * p.segments, y0 = cy * p.segments, x1 = x0 + p.segments, y1 = y0 + p.segments;
            for (int x = x0; x < x1; ++x) loop.pipes.push_back({right(x, y0), true});
            for (int y = y0; y < y1; ++y) loop.pipes.push_back({up(x1, y), true});
            for (int x = x1 - 1; x >= x0; --x) loop.pipes.push_back({right(x, y1), false});
            for (int y = y1 - 1; y >= y0; --y) loop.pipes.push_back({up(x0, y), false});
            net.loops.push_back(std::move(loop));
        }

    // Open paths: along an edge of the grid, then out along a branch of new nodes.
    struct Edge {
        int x, y, dx, dy;  // start and direction of the walk along the edge
    };
    const int g = p.path_grid_pipes;
    const Edge edges[] = {{span - g, 0, 1, 0}, {0, span - g, 0, 1}, {span - g, span, 1, 0}, {span, span - 2 * g, 0, 1}};
    for (const Edge& e : edges) {
        GridLoop path;
        path.open = true;
        int x = e.x, y = e.y;
        for (int k = 0; k < g; ++k) {
            path.pipes.push_back({e.dx ? right(x, y) : up(x, y), true});
            x += e.dx;
            y += e.dy;
        }
        int node = at(x, y);
        for (int k = 0; k < p.path_branch_pipes; ++k) {
            const int next = static_cast<int>(net.node_names.size());
            net.node_names.push_back("N" + std::to_string(next));
            path.pipes.push_back({add_link(node, next, 1), true});
            node = next;
        }
        net.loops.push_back(std::move(path));
    }

    // Demands, and a first flow that meets them: a spanning tree from the source carries
    // every node's demand, then a circulation around each closed loop.
    const size_t nodes = net.node_names.size();
    net.demand.assign(nodes, 0);
    double total = 0;
    for (size_t n = 2; n < nodes; ++n) total += net.demand[n] = rnd.uniform(0.0002, 0.002);
    net.demand[1] = -total;
    std::vector<std::vector<int>> touching(nodes);
    for (size_t k = 0; k < net.links.size(); ++k) {
        touching[static_cast<size_t>(net.links[k].from)].push_back(static_cast<int>(k));
        touching[static_cast<size_t>(net.links[k].to)].push_back(static_cast<int>(k));
    }
    std::vector<int> order{1}, parent_link(nodes, -1);
    std::vector<bool> seen(nodes, false);
    seen[1] = true;
    for (size_t q = 0; q < order.size(); ++q)
        for (int k : touching[static_cast<size_t>(order[q])]) {
            const GridLink& l = net.links[static_cast<size_t>(k)];
            const int other = l.from == order[q] ? l.to : l.from;
            if (seen[static_cast<size_t>(other)]) continue;
            seen[static_cast<size_t>(other)] = true;
            parent_link[static_cast<size_t>(other)] = k;
            order.push_back(other);
        }
    std::vector<double> carried(nodes, 0);  // water that reaches each node through its tree link
    for (size_t n = 1; n < nodes; ++n) carried[n] = net.demand[n];
    for (size_t q = order.size(); q-- > 1;) {
        const int n = order[q];
        GridLink& l = net.links[static_cast<size_t>(parent_link[static_cast<size_t>(n)])];
        const double c = carried[static_cast<size_t>(n)];
        l.flow = l.to == n ? c : -c;
        carried[static_cast<size_t>(l.to == n ? l.from : l.to)] += c;
    }
    for (const GridLoop& loop : net.loops) {
        if (loop.open) continue;
        const double circulation = rnd.uniform(-0.02, 0.02);
        for (const GridLoopPipe& lp : loop.pipes)
            net.links[static_cast<size_t>(lp.link)].flow += lp.forward ? circulation : -circulation;
    }
    return net;
}

// Fills the loop tables of the run from the network, as the network model and the flow
// set-up leave them before a balancing: every occurrence of a link carries its flow in the
// loop's walking direction, the C value is the link's own.
inline void load_grid_network(Run& run, const GridNetwork& net) {
    CalcState& s = run.st;
    const int32_t loops = static_cast<int32_t>(net.loops.size());
    int32_t most = 0;
    for (const auto& l : net.loops) most = std::max(most, static_cast<int32_t>(l.pipes.size()));
    s.node_count = static_cast<float>(net.node_names.size() - 1);
    s.loop_count = loops;
    s.max_loop_pipe_count = static_cast<float>(most);
    s.head_tolerance = net.head_tolerance;
    s.progress_mode = 0;
    s.loop_pipe_count.create(loops);
    s.loop_open.create(loops);
    s.loop_number.create(loops);
    for (Table2<float>* t : {&s.loop_pipe_link, &s.loop_pipe_reversed, &s.loop_pipe_diameter,
                             &s.loop_pipe_given_diameter, &s.loop_pipe_length, &s.loop_pipe_c_value})
        t->create(most, loops);
    s.loop_pipe_from.create(most, loops);
    s.loop_pipe_to.create(most, loops);
    s.loop_pipe_flow.create(most, loops);
    s.loop_pipe_head_loss.create(most, loops);
    for (int32_t i = 1; i <= loops; ++i) {
        const GridLoop& loop = net.loops[static_cast<size_t>(i - 1)];
        s.loop_pipe_count(i) = static_cast<float>(loop.pipes.size());
        s.loop_open(i) = loop.open ? 1.0f : 0.0f;
        s.loop_number(i) = static_cast<float>(i);
        for (int32_t j = 1; j <= static_cast<int32_t>(loop.pipes.size()); ++j) {
            const GridLoopPipe& lp = loop.pipes[static_cast<size_t>(j - 1)];
            const GridLink& l = net.links[static_cast<size_t>(lp.link)];
            s.loop_pipe_link(j, i) = static_cast<float>(lp.link + 1);
            s.loop_pipe_reversed(j, i) = lp.forward ? 0.0f : 1.0f;
            s.loop_pipe_from(j, i) = net.node_names[static_cast<size_t>(lp.forward ? l.from : l.to)];
            s.loop_pipe_to(j, i) = net.node_names[static_cast<size_t>(lp.forward ? l.to : l.from)];
            s.loop_pipe_diameter(j, i) = l.diameter;
            s.loop_pipe_given_diameter(j, i) = l.diameter;
            s.loop_pipe_length(j, i) = l.length;
            s.loop_pipe_c_value(j, i) = l.c_value;
            s.loop_pipe_flow(j, i) = lp.forward ? l.flow : -l.flow;
        }
    }
}

}  // namespace zef::bench
