#include "design/network_solver.h"

#include "hydraulics/power_term.h"

#include <Eigen/OrderingMethods>
#include <algorithm>
#include <cmath>

namespace zef {

namespace {

// Below this head-loss gradient (m per m3/s) a link's law is taken as linear, so that a link
// without flow keeps a finite conductance.
constexpr double kMinGradient = 1e-7;

// A relative flow change below which the next iteration keeps the factorisation.
constexpr double kChordBelow = 3e-2;

}  // namespace

NetworkSolver::NetworkSolver(const DesignProblem& problem) : problem_(problem), power_(power_function()) {
    const std::size_t n = problem.nodes.size();
    unknown_.assign(n, -1);
    for (std::size_t i = 0; i < n; ++i)
        if (!problem.nodes[i].fixed_head) unknown_[i] = rows_++;
    // The rows in a fill-reducing order, found once from the pattern; the matrix then holds
    // its upper triangle in that order, so that each factorisation uses it as it is.
    auto pattern = [&](bool upper_only) {
        std::vector<Eigen::Triplet<double>> entries;
        for (int i = 0; i < rows_; ++i) entries.emplace_back(i, i, 1.0);
        for (const DesignLink& l : problem.links) {
            const int a = unknown_[static_cast<std::size_t>(l.from)], b = unknown_[static_cast<std::size_t>(l.to)];
            if (a < 0 || b < 0 || a == b) continue;
            entries.emplace_back(std::min(a, b), std::max(a, b), 1.0);
            if (!upper_only) entries.emplace_back(std::max(a, b), std::min(a, b), 1.0);
        }
        Eigen::SparseMatrix<double> m(rows_, rows_);
        m.setFromTriplets(entries.begin(), entries.end());
        m.makeCompressed();
        return m;
    };
    if (rows_ > 0) {
        Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> inverse;
        Eigen::AMDOrdering<int> ordering;
        ordering(pattern(false).selfadjointView<Eigen::Lower>(), inverse);
        const Eigen::PermutationMatrix<Eigen::Dynamic, Eigen::Dynamic, int> order = inverse.inverse();
        for (int& u : unknown_)
            if (u >= 0) u = order.indices()[u];
    }
    matrix_ = pattern(true);
    auto position = [&](int row, int col) {
        // Column-major: the entries of column `col`, rows ascending.
        const int* inner = matrix_.innerIndexPtr();
        for (int k = matrix_.outerIndexPtr()[col]; k < matrix_.outerIndexPtr()[col + 1]; ++k)
            if (inner[k] == row) return k;
        return -1;
    };
    slots_.resize(problem.links.size());
    for (std::size_t k = 0; k < problem.links.size(); ++k) {
        const int a = unknown_[static_cast<std::size_t>(problem.links[k].from)];
        const int b = unknown_[static_cast<std::size_t>(problem.links[k].to)];
        Slots& s = slots_[k];
        s.from = problem.links[k].from;
        s.to = problem.links[k].to;
        s.a = a;
        s.b = b;
        if (a >= 0) s.ff = position(a, a);
        if (b >= 0) s.tt = position(b, b);
        if (a >= 0 && b >= 0 && a != b) s.off = position(std::min(a, b), std::max(a, b));
    }
    if (rows_ > 0) factor_.analyse(matrix_);
    rhs_.resize(rows_);
    x_.resize(rows_);
    p_.resize(problem.links.size());
    y_.resize(problem.links.size());
}

void NetworkSolver::assemble(std::span<const double> r, std::span<const double> demand, std::span<const double> flows,
                             const std::vector<double>& heads, bool keep_matrix) {
    const std::size_t m = problem_.links.size();
    const std::size_t n = problem_.nodes.size();
    const double ne = problem_.law.flow_exponent;
    double* values = matrix_.valuePtr();
    if (!keep_matrix) std::fill(values, values + matrix_.nonZeros(), 0.0);
    for (std::size_t i = 0; i < n; ++i)
        if (unknown_[i] >= 0) rhs_[unknown_[i]] = -demand[i];
    for (std::size_t k = 0; k < m; ++k) {
        const double q = flows[k];
        const double aq = std::abs(q);
        double gradient = aq > 0 ? ne * r[k] * power_(aq, ne - 1) : 0;
        // y = p h(q): q / n on the law, q on its linear stretch.
        double y = q / ne;
        if (gradient < kMinGradient) {
            gradient = kMinGradient;
            y = q;
        }
        double p = 1 / gradient;
        if (keep_matrix) {
            // The conductance of the last factorisation, with the head loss at the new flow.
            y *= p_[k] / p;
            p = p_[k];
        }
        p_[k] = p;
        y_[k] = y;
        const Slots& s = slots_[k];
        const int a = s.a, b = s.b;
        const double carried = q - y;
        if (a >= 0) {
            if (!keep_matrix) values[s.ff] += p;
            rhs_[a] -= carried;
            if (b < 0) rhs_[a] += p * heads[static_cast<std::size_t>(s.to)];
        }
        if (b >= 0) {
            if (!keep_matrix) values[s.tt] += p;
            rhs_[b] += carried;
            if (a < 0) rhs_[b] += p * heads[static_cast<std::size_t>(s.from)];
        }
        if (s.off >= 0 && !keep_matrix) values[s.off] -= p;
    }
}

void NetworkSolver::head_responses(std::span<const double> r, std::span<const double> flows,
                                   std::vector<double>& responses) {
    const std::size_t m = problem_.links.size();
    const std::size_t n = problem_.nodes.size();
    responses.assign(m * n, 0.0);
    if (rows_ == 0) return;
    std::vector<double> none(n, 0.0);
    assemble(r, none, flows, none, false);
    if (!factor_.factorise(matrix_)) return;
    Eigen::VectorXd b(rows_);
    for (std::size_t k = 0; k < m; ++k) {
        const DesignLink& l = problem_.links[k];
        const int a = unknown_[static_cast<std::size_t>(l.from)], c = unknown_[static_cast<std::size_t>(l.to)];
        b.setZero();
        if (a >= 0) b[a] += p_[k];
        if (c >= 0) b[c] -= p_[k];
        x_ = b;
        factor_.solve(x_);
        for (std::size_t i = 0; i < n; ++i)
            if (unknown_[i] >= 0) responses[k * n + i] = x_[unknown_[i]];
    }
}

bool NetworkSolver::solve(std::span<const double> r, std::span<const double> demand, std::vector<double>& flows,
                          std::vector<double>& heads) {
    const std::size_t m = problem_.links.size();
    const std::size_t n = problem_.nodes.size();
    if (flows.size() != m) {
        // A start of its own: about 0.3 m/s in the largest size.
        flows.resize(m);
        for (std::size_t k = 0; k < m; ++k) {
            const double d = problem_.links[k].sizes.back().diameter;
            flows[k] = 0.3 * 0.7853981633974483 * d * d;
        }
    }
    heads.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        if (problem_.nodes[i].fixed_head) heads[i] = problem_.nodes[i].head;
    // Once a Newton step changes the flows little, the next steps keep its factorisation (the
    // chord method): they still converge fast, as the matrix hardly changes.
    bool keep = false;
    for (iterations_ = 1; iterations_ <= max_iterations; ++iterations_) {
        ++total_iterations_;
        assemble(r, demand, flows, heads, keep);
        if (rows_ > 0) {
            if (!keep && !factor_.factorise(matrix_)) return false;
            x_ = rhs_;
            factor_.solve(x_);
            for (std::size_t i = 0; i < n; ++i)
                if (unknown_[i] >= 0) heads[i] = x_[unknown_[i]];
        }
        double change = 0, total = 0;
        for (std::size_t k = 0; k < m; ++k) {
            const Slots& l = slots_[k];
            const double q = flows[k] - y_[k] +
                             p_[k] * (heads[static_cast<std::size_t>(l.from)] - heads[static_cast<std::size_t>(l.to)]);
            change += std::abs(q - flows[k]);
            total += std::abs(q);
            flows[k] = q;
        }
        if (!std::isfinite(change)) return false;
        if (change <= tolerance * total) return true;
        keep = change <= kChordBelow * total;
    }
    return false;
}

}  // namespace zef
