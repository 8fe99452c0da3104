// The search for the cheapest design: evaluations of designs by the network solver, and an
// iterated local search (descent by single and paired size changes, perturbation, repair)
// run as independent seeded chains, one per thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "design/design_problem.h"
#include "design/network_solver.h"

namespace zef {

struct DesignEvaluation {
    double cost = 0;
    // The sum over load cases and nodes of the grade below the minimum (m), plus the velocity
    // above the maximum (m/s); 0 when every constraint holds.
    double shortfall = 0;
    bool converged = true;
    // The smallest margin over the minimum grade (m), at which node and load case.
    double worst_margin = 0;
    int worst_node = -1;
    int worst_case = -1;
    bool feasible() const { return converged && shortfall <= 0; }
};

// Evaluates designs of one problem, each load case warm-started from the flows of the design
// evaluated before. Not shared between threads.
class DesignEvaluator {
public:
    explicit DesignEvaluator(const DesignProblem& problem);
    DesignEvaluation evaluate(const Design& design);
    // Evaluates `design`, and per load case the linear responses of the node grades to added
    // head loss in each link (NetworkSolver::head_responses).
    DesignEvaluation evaluate_with_responses(const Design& design, std::vector<std::vector<double>>& responses);
    long evaluations() const { return evaluations_; }
    long solver_iterations() const { return solver_.total_iterations(); }
    // Link k's resistance at its size s.
    double resistance(std::size_t k, int s) const {
        return size_resistance_[size_start_[k] + static_cast<std::size_t>(s)];
    }
    // Of the last evaluation: per load case, each node's grade and each link's flow.
    const std::vector<std::vector<double>>& heads() const { return heads_; }
    const std::vector<std::vector<double>>& flows() const { return flows_; }

private:
    const DesignProblem& problem_;
    NetworkSolver solver_;
    // Per link and size (link k's sizes from size_start_[k]): resistance, and length * unit cost.
    std::vector<std::size_t> size_start_;
    std::vector<double> size_resistance_, size_cost_;
    std::vector<double> r_;
    std::vector<std::vector<double>> flows_, heads_;
    long evaluations_ = 0;
};

struct DesignSearchSettings {
    std::uint64_t seed = 1;
    long max_evaluations = 20000;  // hydraulic evaluations over all threads
    double time_limit = 0;         // seconds; 0 for none
    int threads = 1;
    const std::atomic<bool>* stop = nullptr;  // set from outside to end the search early
    // A design to start from instead of the largest sizes; with max_evaluations 0 the search
    // only evaluates it (the page finishes a stopped search from its best design this way).
    const Design* start = nullptr;
    // Called by the first chain after each batch of evaluations with the evaluations so far and
    // its best cost (infinity before it has one), and once at the end with the result's.
    std::function<void(long evaluations, double best_cost)> progress;
    // Called by the first chain with each new best design that meets every constraint.
    std::function<void(const Design& best, double cost)> improved;
};

struct DesignSearchResult {
    bool feasible = false;  // a design meeting every constraint was found
    Design best;
    DesignEvaluation evaluation;
    long evaluations = 0;
};

DesignSearchResult search_design(const DesignProblem& problem, const DesignSearchSettings& settings);

}  // namespace zef
