// A least-cost diameter problem: a network of nodes and links, fixed-head sources, load cases
// of demands, and per link the diameters it may take with their unit costs. The engine chooses
// one size per link so that every node keeps its minimum hydraulic grade in every load case.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zef {

// Hazen-Williams: head loss h = coefficient * L * Q^flow_exponent / (C^flow_exponent * D^diameter_exponent),
// with h and L in m, Q in m3/s, D in m.
struct HeadLossLaw {
    double coefficient = 10.667;
    double flow_exponent = 1.852;
    double diameter_exponent = 4.871;
};

// One size a link may take: inside diameter (m), cost per metre, Hazen-Williams C.
struct PipeSize {
    double diameter = 0;
    double unit_cost = 0;
    double c_value = 130;
};

struct DesignLink {
    std::string name;
    int from = 0;  // node indices; positive flow runs from `from` to `to`
    int to = 0;
    double length = 0;            // m
    std::vector<PipeSize> sizes;  // ascending diameter; one size is a fixed link
    bool designed() const { return sizes.size() > 1; }
};

struct DesignNode {
    std::string name;
    double elevation = 0;  // m, for pressure heads
    bool fixed_head = false;
    double head = 0;  // the hydraulic grade of a fixed-head node (m)
    // The lowest hydraulic grade the node may have (m); minus infinity when free.
    double min_grade = -std::numeric_limits<double>::infinity();
};

struct DesignProblem {
    std::vector<DesignNode> nodes;
    std::vector<DesignLink> links;
    // Per load case, per node: the flow the node takes out of the network (m3/s).
    std::vector<std::vector<double>> demands;
    HeadLossLaw law;
    double max_velocity = 0;  // m/s; 0 for none
};

// Per link, the index of its size in `sizes`.
using Design = std::vector<int>;

double design_cost(const DesignProblem& problem, const Design& design);
// Every link at its largest size.
Design largest_design(const DesignProblem& problem);
// The resistance r of a link at one of its sizes (h = r |Q|^(n-1) Q).
double size_resistance(const HeadLossLaw& law, const DesignLink& link, const PipeSize& size);
// The resistance r of each link at the design (h = r |Q|^(n-1) Q).
void link_resistances(const DesignProblem& problem, const Design& design, std::vector<double>& r);
// Structural faults that make a problem unsolvable whatever the sizes (no source, a node that
// no source reaches, a link without sizes), in the engineer's words; empty when none.
std::string problem_structure_fault(const DesignProblem& problem);

}  // namespace zef
