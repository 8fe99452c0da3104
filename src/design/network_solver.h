// Steady flows and heads of a looped network by the global-gradient Newton method: each
// iteration linearises the head losses about the current flows and solves the nodes' heads
// from one sparse symmetric system, then updates the flows. The system's pattern depends on
// the network only, so it is ordered (Eigen's minimum degree) and analysed once, and every
// solve reuses it; an iteration works on flat arrays without allocating. A network with few
// loops is solved by the same iteration in the loops' space (LoopSolver) where that is less
// work.
#pragma once

#include <span>
#include <vector>

#include "design/design_problem.h"
#include "design/loop_solver.h"
#include "design/power_series.h"
#include "design/sparse_ldl.h"

namespace zef {

class NetworkSolver {
public:
    enum class Method {
        automatic,  // the loops' space where it is less work than the nodal system
        nodes,
        loops,  // where the loop solver is usable
    };
    explicit NetworkSolver(const DesignProblem& problem, Method method = Method::automatic);
    bool in_loops() const { return in_loops_; }

    // Solves one load case for link resistances `r` and node demands `demand` (m3/s). `flows`
    // holds the starting flows (a neighbouring design's, or empty for a start of its own) and
    // receives the solution; `heads` receives every node's hydraulic grade. False when the
    // iteration did not converge.
    bool solve(std::span<const double> r, std::span<const double> demand, std::vector<double>& flows,
               std::vector<double>& heads);

    int last_iterations() const { return iterations_; }
    long total_iterations() const { return total_iterations_; }

    // At solved `flows`: per link k and node i, responses[k * nodes + i] = the change of the
    // node's grade per metre of added head loss in link k at its flow, the flows of the other
    // links adjusting to it (linearised).
    void head_responses(std::span<const double> r, std::span<const double> flows, std::vector<double>& responses);

    // Relative flow change that ends the iteration, and the most iterations.
    // Every step is a full Newton step, whose convergence is quadratic: once a step changes the
    // flows by 1e-4 of their sum, the flows of that step are within about 1e-6 of their sum of
    // the exact ones (on the benchmark networks' designs, heads within 0.01 mm).
    double tolerance = 1e-4;
    int max_iterations = 60;

private:
    const DesignProblem& problem_;
    int rows_ = 0;  // unknown heads: the rows of the system
    // Every node has a place in the extended vectors: the unknown ones their rows (0 ..
    // rows_ - 1), the fixed-head ones a place after them. In the heads' vector that place holds
    // the node's fixed head; in the right-hand side it takes what a row would, unused.
    std::vector<int> place_;
    std::vector<int> row_node_;  // row -> node
    // Per link: the places of its nodes, the positions in the matrix's value array of its
    // entries from-from, to-to and the one of the upper triangle (a spare position after the
    // matrix's own for an entry of a fixed-head node), and the fixed heads it brings to the
    // right-hand side (0 for an end of unknown head).
    struct Slots {
        int a = 0, b = 0;
        int ff = 0, tt = 0, off = 0;
        double fixed_from = 0, fixed_to = 0;
    };
    std::vector<Slots> slots_;
    std::vector<int> col_start_, row_index_;  // the upper triangle's pattern, compressed columns
    std::vector<double> values_;              // its values, and the spare position
    SparseLdl factor_;
    std::vector<double> rhs_, x_;  // extended: right-hand side; heads (fixed ones after the rows)
    std::vector<double> p_, y_;
    std::vector<double> conductance_factor_;  // per link 1 / (n r)
    std::vector<double> demand_rhs_;          // per row its node's demand, negated
    PowerSeries power_;                       // |q|^(1-n)
    // The same iteration in the loops' space, where that is less work (few loops).
    LoopSolver loop_solver_;
    bool in_loops_ = false;
    int iterations_ = 0;
    long total_iterations_ = 0;

    // Keeps what a solve for resistances `r` and demands `demand` uses in every iteration.
    void prepare(std::span<const double> r, std::span<const double> demand);
    // Fills the matrix, the links' conductances p_ and corrections y_, and the right-hand
    // side for flows `flows` (of the prepared resistances and demands).
    void assemble(std::span<const double> flows);
};

}  // namespace zef
