/*
 * Solves a network's steady flows and heads by Newton iterations on a sparse symmetric system of
 * the unknown heads, or passes the whole solve to the loop solver when the constructor chose it.
 * The constructor fixes everything that depends on the network alone: a minimum-degree row order,
 * the upper triangle's compressed-column pattern, each link's value and right-hand-side places
 * (Slots) and the symbolic analysis. A solve calls prepare once, then per iteration assemble,
 * factorise and solve, and updates the flows from the heads. head_responses reuses the same
 * assembly and factorisation at given flows.
 */
#include "design/network_solver.h"

#include "hydraulics/power_term.h"

#include <Eigen/OrderingMethods>
#include <Eigen/SparseCore>
#include <algorithm>
#include <cmath>

namespace zef {

namespace {

// Below this head-loss gradient (m per m3/s) a link's law is taken as linear, so that a link
// without flow keeps a finite conductance.
constexpr double kMinGradient = 1e-7;

}  // namespace

NetworkSolver::NetworkSolver(const DesignProblem& problem, Method method)
    : problem_(problem), power_(1 - problem.law.flow_exponent, problem.links.size()), loop_solver_(problem) {
    const std::size_t n = problem.nodes.size();
    // unknown[i] is node i's row, or -1 for a fixed-head node; rows are first numbered in node
    // order and renumbered below.
    std::vector<int> unknown(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (!problem.nodes[i].fixed_head) unknown[i] = rows_++;
    auto rows_of = [&](const DesignLink& l) {
        return std::pair{unknown[static_cast<std::size_t>(l.from)], unknown[static_cast<std::size_t>(l.to)]};
    };
    // The rows in a fill-reducing order, found once from the pattern.
    if (rows_ > 0) {
        std::vector<Eigen::Triplet<double>> entries;
        for (int i = 0; i < rows_; ++i) entries.emplace_back(i, i, 1.0);
        for (const DesignLink& l : problem.links) {
            const auto [a, b] = rows_of(l);
            // A link with a fixed-head end adds only to its other end's diagonal, and a link whose
            // ends share a row adds no off-diagonal entry.
            if (a < 0 || b < 0 || a == b) continue;
            entries.emplace_back(a, b, 1.0);
            entries.emplace_back(b, a, 1.0);
        }
        Eigen::SparseMatrix<double> m(rows_, rows_);
        m.setFromTriplets(entries.begin(), entries.end());
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> inverse;
        Eigen::AMDOrdering<int> ordering;
        // AMD fills `inverse` so that unknown row u is moved to order.indices()[u], a permutation
        // of 0 .. rows_ - 1.
        ordering(m.selfadjointView<Eigen::Lower>(), inverse);
        const Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order = inverse.inverse();
        for (int& u : unknown)
            if (u >= 0) u = order.indices()[u];
    }
    // The upper triangle in that order: per column its rows ascending, the diagonal last.
    std::vector<std::vector<int>> column(static_cast<std::size_t>(rows_));
    for (int j = 0; j < rows_; ++j) column[static_cast<std::size_t>(j)].push_back(j);
    for (const DesignLink& l : problem.links) {
        const auto [a, b] = rows_of(l);
        // Each off-diagonal goes into the column of its larger row, so every column holds rows no
        // greater than itself and, once sorted, its diagonal comes last.
        if (a >= 0 && b >= 0 && a != b) column[static_cast<std::size_t>(std::max(a, b))].push_back(std::min(a, b));
    }
    col_start_.assign(1, 0);
    row_index_.clear();
    for (std::vector<int>& c : column) {
        std::sort(c.begin(), c.end());
        // Parallel links between the same two nodes share one entry; their values are summed into
        // it by assemble.
        c.erase(std::unique(c.begin(), c.end()), c.end());
        row_index_.insert(row_index_.end(), c.begin(), c.end());
        col_start_.push_back(static_cast<int>(row_index_.size()));
    }
    // Any entry with a fixed-head row or column lands in this extra value, which is filled like
    // the others but never factorised.
    const int spare = static_cast<int>(row_index_.size());
    values_.assign(row_index_.size() + 1, 0.0);
    auto position = [&](int row, int col) {
        if (row < 0 || col < 0) return spare;
        const auto first = row_index_.begin() + col_start_[static_cast<std::size_t>(col)];
        const auto last = row_index_.begin() + col_start_[static_cast<std::size_t>(col) + 1];
        // The row must be in the pattern built above, so lower_bound finds it exactly.
        return static_cast<int>(std::lower_bound(first, last, row) - row_index_.begin());
    };

    place_.resize(n);
    row_node_.resize(static_cast<std::size_t>(rows_));
    x_.assign(static_cast<std::size_t>(rows_), 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (unknown[i] >= 0) {
            place_[i] = unknown[i];
            row_node_[static_cast<std::size_t>(unknown[i])] = static_cast<int>(i);
        } else {
            // Fixed-head nodes are placed after the rows, and x_ holds their heads there for every
            // solve, so x[s.a] - x[s.b] needs no test of whether an end is fixed.
            place_[i] = static_cast<int>(x_.size());
            x_.push_back(problem.nodes[i].head);
        }
    }
    rhs_.assign(x_.size(), 0.0);
    slots_.resize(problem.links.size());
    for (std::size_t k = 0; k < problem.links.size(); ++k) {
        const DesignLink& l = problem.links[k];
        const auto [a, b] = rows_of(l);
        Slots& s = slots_[k];
        s.a = place_[static_cast<std::size_t>(l.from)];
        s.b = place_[static_cast<std::size_t>(l.to)];
        s.ff = position(a, a);
        s.tt = position(b, b);
        // a == b here when both ends are fixed (both -1) or the link returns to its own node;
        // either way there is no off-diagonal to fill.
        s.off = a == b ? spare : position(std::min(a, b), std::max(a, b));
        // A fixed end's head is moved to the other end's right-hand side, e.g. a link from a 50 m
        // source to row 3 adds 50 p to rhs[3].
        if (a < 0) s.fixed_from = problem.nodes[static_cast<std::size_t>(l.from)].head;
        if (b < 0) s.fixed_to = problem.nodes[static_cast<std::size_t>(l.to)].head;
    }
    if (rows_ > 0) factor_.analyse(rows_, col_start_.data(), row_index_.data());
    p_.resize(problem.links.size());
    y_.resize(problem.links.size());
    conductance_factor_.resize(problem.links.size());
    demand_rhs_.resize(static_cast<std::size_t>(rows_));
    // The loops' system when its work is less than the nodal factorisation's and solve's.
    const bool less_work = loop_solver_.work() <= factor_.work() + 2 * static_cast<long>(slots_.size());
    in_loops_ = loop_solver_.usable() && method != Method::nodes && (method == Method::loops || less_work);
}

void NetworkSolver::prepare(std::span<const double> r, std::span<const double> demand) {
    const double ne = problem_.law.flow_exponent;
    for (std::size_t k = 0; k < r.size(); ++k) conductance_factor_[k] = 1 / (ne * r[k]);
    // The sign makes each row read: linearised inflow minus outflow equals the node's demand.
    for (int row = 0; row < rows_; ++row)
        demand_rhs_[static_cast<std::size_t>(row)] =
            -demand[static_cast<std::size_t>(row_node_[static_cast<std::size_t>(row)])];
}

void NetworkSolver::assemble(std::span<const double> flows) {
    const std::size_t m = problem_.links.size();
    const double ne = problem_.law.flow_exponent;
    const double inverse_ne = 1 / ne;
    double* values = values_.data();
    double* rhs = rhs_.data();
    double* p_of = p_.data();
    double* y_of = y_.data();
    const double* factor = conductance_factor_.data();
    const Slots* slots = slots_.data();
    // The power terms first, one after another without waiting for each other's use:
    // p = 1 / (n r |q|^(n-1)) = |q|^(1-n) / (n r).
    for (std::size_t k = 0; k < m; ++k) p_of[k] = power_(k, flows[k]) * factor[k];
    std::copy(demand_rhs_.begin(), demand_rhs_.end(), rhs_.begin());
    // The places of fixed-head nodes collect right-hand-side terms that no row reads; they are
    // zeroed each time.
    std::fill(rhs_.begin() + rows_, rhs_.end(), 0.0);
    std::fill(values_.begin(), values_.end(), 0.0);
    for (std::size_t k = 0; k < m; ++k) {
        const double q = flows[k];
        // y = p h(q): q / n on the law, q on its linear stretch (a gradient below the least).
        double p = p_of[k], y = q * inverse_ne;
        // p = 1 / gradient, so p above 1e7 means a gradient below 1e-7; p is capped there, and y =
        // q makes the step p Δh - q give the flow of a linear law.
        if (p > 1 / kMinGradient) {
            p = 1 / kMinGradient;
            y = q;
        }
        const Slots& s = slots[k];
        values[s.ff] += p;
        values[s.tt] += p;
        values[s.off] -= p;
        p_of[k] = p;
        y_of[k] = y;
        // The flow that remains at zero head difference: the new flow is p (h_from - h_to) +
        // carried, so carried moves to the right-hand side as outflow at the from end and inflow
        // at the to end.
        const double carried = q - y;
        rhs[s.a] += p * s.fixed_to - carried;
        rhs[s.b] += p * s.fixed_from + carried;
    }
}

void NetworkSolver::head_responses(std::span<const double> r, std::span<const double> flows,
                                   std::vector<double>& responses) {
    const std::size_t m = problem_.links.size();
    const std::size_t n = problem_.nodes.size();
    responses.assign(m * n, 0.0);
    if (rows_ == 0) return;
    // Zero demands: only the added-loss right-hand sides below drive the heads.
    prepare(r, std::vector<double>(n, 0.0));
    assemble(flows);
    // On a singular matrix every response stays zero.
    if (!factor_.factorise(values_.data())) return;
    std::vector<double> b(static_cast<std::size_t>(rows_));
    for (std::size_t k = 0; k < m; ++k) {
        const Slots& s = slots_[k];
        std::fill(b.begin(), b.end(), 0.0);
        // An added loss in link k changes its linearised flow by p per metre, taken out at one end
        // and added at the other; fixed-head ends have no row and are skipped.
        if (s.a < rows_) b[static_cast<std::size_t>(s.a)] += p_[k];
        if (s.b < rows_) b[static_cast<std::size_t>(s.b)] -= p_[k];
        factor_.solve(b.data());
        for (int row = 0; row < rows_; ++row)
            responses[k * n + static_cast<std::size_t>(row_node_[static_cast<std::size_t>(row)])] =
                b[static_cast<std::size_t>(row)];
    }
}

bool NetworkSolver::solve(std::span<const double> r, std::span<const double> demand, std::vector<double>& flows,
                          std::vector<double>& heads) {
    if (in_loops_) {
        const bool converged = loop_solver_.solve(r, demand, flows, heads, tolerance, max_iterations, iterations_);
        // The min keeps the count to iterations made when a counter ends one past the limit, as
        // the nodal loop's counter does below.
        total_iterations_ += std::min(iterations_, max_iterations);
        return converged;
    }
    const std::size_t m = problem_.links.size();
    const std::size_t n = problem_.nodes.size();
    // Flows of another length, such as an empty vector, are replaced by the solver's own start.
    if (flows.size() != m) starting_flows(problem_, flows);
    prepare(r, demand);
    double* q_of = flows.data();
    const double* p_of = p_.data();
    const double* y_of = y_.data();
    const double* x = x_.data();
    const Slots* slots = slots_.data();
    bool converged = false;
    for (iterations_ = 1; iterations_ <= max_iterations; ++iterations_) {
        ++total_iterations_;
        assemble(flows);
        // With no unknown heads x holds only fixed heads, and each flow follows from its ends'
        // fixed heads directly.
        if (rows_ > 0) {
            if (!factor_.factorise(values_.data())) break;
            std::copy(rhs_.begin(), rhs_.begin() + rows_, x_.begin());
            factor_.solve(x_.data());
        }
        double change = 0, total = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const Slots& s = slots[k];
            // Newton step of link k from the new heads; q + step equals p (h_from - h_to) +
            // carried from assemble.
            const double step = p_of[k] * (x[s.a] - x[s.b]) - y_of[k];
            const double q = q_of[k] + step;
            change += std::abs(step);
            total += std::abs(q);
            q_of[k] = q;
        }
        // A non-finite step ends the solve unconverged rather than carrying NaN or infinity into
        // the next assembly.
        if (!std::isfinite(change)) break;
        // Relative test: with flows summing to 2 m3/s and tolerance 1e-4, the steps' sum must be
        // at most 2e-4 m3/s.
        if (change <= tolerance * total) {
            converged = true;
            break;
        }
    }
    heads.resize(n);
    // place_ maps each node into x, reading its solved row or its fixed head.
    for (std::size_t i = 0; i < n; ++i) heads[i] = x[place_[i]];
    return converged;
}

}  // namespace zef
