/*
 * Prices a design and turns its size choices into link resistances, and checks a problem's shape
 * before any sizing is tried.
 */
#include "design/design_problem.h"

#include <cmath>
#include <numeric>

namespace zef {

// Each entry of the design indexes that link's sizes, so the design needs one valid index per
// link.
double design_cost(const DesignProblem& problem, const Design& design) {
    double cost = 0;
    for (std::size_t k = 0; k < problem.links.size(); ++k) {
        const DesignLink& l = problem.links[k];
        cost += l.length * l.sizes[static_cast<std::size_t>(design[k])].unit_cost;
    }
    return cost;
}

Design largest_design(const DesignProblem& problem) {
    Design d(problem.links.size());
    // Sizes are in ascending diameter, so the last index is the largest.
    for (std::size_t k = 0; k < d.size(); ++k) d[k] = static_cast<int>(problem.links[k].sizes.size()) - 1;
    return d;
}

// With h = r·Q^n, this r gives exactly the head-loss law's formula for that size.
double size_resistance(const HeadLossLaw& law, const DesignLink& link, const PipeSize& size) {
    return law.coefficient * link.length /
           (std::pow(size.c_value, law.flow_exponent) * std::pow(size.diameter, law.diameter_exponent));
}

void link_resistances(const DesignProblem& problem, const Design& design, std::vector<double>& r) {
    r.resize(problem.links.size());
    for (std::size_t k = 0; k < r.size(); ++k) {
        const DesignLink& l = problem.links[k];
        r[k] = size_resistance(problem.law, l, l.sizes[static_cast<std::size_t>(design[k])]);
    }
}

std::string problem_structure_fault(const DesignProblem& problem) {
    const std::size_t n = problem.nodes.size();
    for (const DesignLink& l : problem.links) {
        if (l.sizes.empty()) return "管路 " + l.name + " に使える口径がありません";
        // Checked before the union-find below, which indexes parent by these node numbers.
        if (l.from < 0 || l.to < 0 || static_cast<std::size_t>(l.from) >= n || static_cast<std::size_t>(l.to) >= n)
            return "管路 " + l.name + " の節点がありません";
    }
    // Nodes joined to a source, by union-find over the links.
    std::vector<std::size_t> parent(n);
    std::iota(parent.begin(), parent.end(), std::size_t{0});
    auto root = [&](std::size_t x) {
        while (parent[x] != x) x = parent[x] = parent[parent[x]];
        return x;
    };
    for (const DesignLink& l : problem.links)
        parent[root(static_cast<std::size_t>(l.from))] = root(static_cast<std::size_t>(l.to));
    std::vector<bool> fed(n, false);
    bool any_source = false;
    for (std::size_t i = 0; i < n; ++i)
        if (problem.nodes[i].fixed_head) fed[root(i)] = any_source = true;
    if (!any_source) return "水位が決まった水源の節点がありません";
    std::string cut;
    for (std::size_t i = 0; i < n; ++i)
        if (!fed[root(i)]) cut += (cut.empty() ? "" : "、") + problem.nodes[i].name;
    if (!cut.empty()) return "節点 " + cut + " はどの水源ともつながっていません";
    return {};
}

}  // namespace zef
