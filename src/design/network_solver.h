// Steady flows and heads of a looped network by the global-gradient Newton method: each
// iteration linearises the head losses about the current flows and solves the nodes' heads
// from one sparse symmetric system, then updates the flows. The system's pattern depends on
// the network only, so it is ordered (Eigen's minimum degree) and analysed once, and every
// solve reuses it.
#pragma once

#include <Eigen/SparseCore>
#include <span>
#include <vector>

#include "design/design_problem.h"
#include "design/sparse_ldl.h"

namespace zef {

class NetworkSolver {
public:
    explicit NetworkSolver(const DesignProblem& problem);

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
    // Newton's convergence is quadratic: once a step changes the flows by 1e-4 of their sum,
    // the flows and heads of that step are exact to about 1e-8 of them.
    double tolerance = 1e-4;
    int max_iterations = 60;

private:
    const DesignProblem& problem_;
    double (*power_)(double, double);  // std::pow without its error reporting
    std::vector<int> unknown_;         // node -> row of the system, or -1 for a fixed-head node
    int rows_ = 0;
    // Per link: its nodes, their rows (-1 for a fixed-head node), and the positions in the
    // matrix's value array of its entries (-1 when the entry belongs to a fixed-head node):
    // from-from, to-to, and the one of the upper triangle.
    struct Slots {
        int from = 0, to = 0, a = -1, b = -1;
        int ff = -1, tt = -1, off = -1;
    };
    std::vector<Slots> slots_;
    Eigen::SparseMatrix<double> matrix_;
    SparseLdl factor_;
    Eigen::VectorXd rhs_, x_;
    std::vector<double> p_, y_;
    int iterations_ = 0;
    long total_iterations_ = 0;

    // Fills the matrix, the links' conductances p_ and corrections y_, and the right-hand
    // side for flows `flows`; heads of fixed-head nodes from `heads`. With `keep_matrix` the
    // matrix and the conductances stay those of the last factorisation.
    void assemble(std::span<const double> r, std::span<const double> demand, std::span<const double> flows,
                  const std::vector<double>& heads, bool keep_matrix);
};

}  // namespace zef
