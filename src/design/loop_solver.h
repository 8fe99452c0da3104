// The network solver's Newton iteration in the space of loop flows, for networks with few
// loops. A spanning forest grown from the fixed-head nodes gives every other link a loop (its
// tree paths back to the sources, closed between two sources by their fixed heads); flows
// that meet every node's demand stay so when a loop's flow changes. From such flows, the
// Newton step of the nodal system equals the step that solves the loops' linearised energy
// equations, a dense system of one row per loop: the same iterates and the same test of
// convergence, for a system of two or three rows where the nodal one has dozens. The heads
// follow from the sources down the tree with the step's linearised head losses, as the nodal
// system's solution gives them.
#pragma once

#include <span>
#include <vector>

#include "design/design_problem.h"
#include "design/power_series.h"

namespace zef {

// A start of the solvers' own: about 0.3 m/s in each link's largest size.
void starting_flows(const DesignProblem& problem, std::vector<double>& flows);

class LoopSolver {
public:
    explicit LoopSolver(const DesignProblem& problem);

    // False when a node is not reached from a fixed-head node (the nodal system is singular
    // there too).
    bool usable() const { return usable_; }
    int loops() const { return loops_; }
    // Multiplications and additions of one iteration beyond the links' own terms.
    long work() const { return work_; }

    // As NetworkSolver::solve; any starting flows (only the loop links' count: the others are
    // made to meet the demands). `iterations` receives the iterations made.
    bool solve(std::span<const double> r, std::span<const double> demand, std::vector<double>& flows,
               std::vector<double>& heads, double tolerance, int max_iterations, int& iterations);

private:
    const DesignProblem& problem_;
    bool usable_ = true;
    int loops_ = 0;
    long work_ = 0;
    // The forest: junctions from the sources outwards, each with the link to its parent, the
    // parent, and the link's direction (+1 when it runs from the parent to the junction).
    std::vector<int> order_, parent_link_, parent_;
    std::vector<double> direction_;
    // Per loop: its fixed head difference; per link in a loop (looped_), the loops it is in and
    // its sign in each, and the positions of its products in the loops' matrix.
    std::vector<double> loop_head_;
    std::vector<int> closing_;  // per loop, the link outside the tree that closes it
    std::vector<int> looped_;
    std::vector<int> member_start_, member_loop_;
    std::vector<double> member_sign_;
    std::vector<int> pair_start_, pair_position_;
    std::vector<double> pair_sign_;
    std::vector<int> branch_;  // links in no loop: their flows follow from the demands alone
    PowerSeries power_;
    std::vector<double> gradient_, loss_, matrix_, residual_, pivot_, outflow_;

    // Sets the flows of the tree links so that every junction's demand is met.
    void meet_demands(std::span<const double> demand, std::vector<double>& flows);
    // Solves the loops' matrix (upper triangle, rows of loops_) for `residual_` in place.
    bool solve_loops();
};

}  // namespace zef
