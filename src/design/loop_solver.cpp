/*
 * Solves a network's steady flows and grades by Newton iteration on loop flows. Once per problem,
 * the constructor grows a spanning forest from the fixed-head nodes and gives each link outside it
 * a loop. Per-link compressed lists of loop signs then yield each loop's energy residual and the
 * upper triangle of the loop Jacobian. solve first routes the demands through the tree with
 * meet_demands, so later loop corrections, which only circulate flow, keep every node balanced.
 * Each iteration evaluates link_law on the looped links, factorises with factorise_loops and
 * corrects the flows through solve_loops; head_responses reuses the same machinery to linearise
 * grades against added head loss.
 */
#include "design/loop_solver.h"

#include <algorithm>
#include <cmath>

namespace zef {

namespace {

// As the nodal system's: below this head-loss gradient (m per m3/s) a link's law is linear.
constexpr double kMinGradient = 1e-7;

}  // namespace

// Each link starts at 0.3 times the cross-section area π d²/4 of its largest size, so a 0.5 m pipe
// starts near 0.0589 m3/s.
void starting_flows(const DesignProblem& problem, std::vector<double>& flows) {
    flows.resize(problem.links.size());
    for (std::size_t k = 0; k < flows.size(); ++k) {
        const double d = problem.links[k].sizes.back().diameter;
        flows[k] = 0.3 * 0.7853981633974483 * d * d;
    }
}

std::vector<int> links_to_themselves(const DesignProblem& problem) {
    std::vector<int> links;
    for (std::size_t k = 0; k < problem.links.size(); ++k)
        if (problem.links[k].from == problem.links[k].to) links.push_back(static_cast<int>(k));
    return links;
}

LoopSolver::LoopSolver(const DesignProblem& problem)
    : problem_(problem),
      to_themselves_(links_to_themselves(problem)),
      power_(problem.law.flow_exponent - 1, problem.links.size()) {
    const std::size_t n = problem.nodes.size(), m = problem.links.size();
    std::vector<std::vector<int>> at(n);
    for (std::size_t k = 0; k < m; ++k) {
        at[static_cast<std::size_t>(problem.links[k].from)].push_back(static_cast<int>(k));
        at[static_cast<std::size_t>(problem.links[k].to)].push_back(static_cast<int>(k));
    }
    // The forest, breadth first from all fixed-head nodes at once: each tree holds one source.
    parent_link_.assign(n, -1);
    parent_.assign(n, -1);
    direction_.assign(n, 0.0);
    std::vector<int> root(n, -1), queue;
    for (std::size_t i = 0; i < n; ++i)
        if (problem.nodes[i].fixed_head) {
            root[i] = static_cast<int>(i);
            queue.push_back(static_cast<int>(i));
        }
    std::vector<bool> in_tree(m, false);
    for (std::size_t front = 0; front < queue.size(); ++front) {
        const int w = queue[front];
        for (const int k : at[static_cast<std::size_t>(w)]) {
            const DesignLink& l = problem.links[static_cast<std::size_t>(k)];
            const int x = l.from == w ? l.to : l.from;
            // Nodes already claimed by a tree are skipped, so each node's parent link is the first
            // found in breadth-first order, and each tree link reaches exactly one new node.
            if (root[static_cast<std::size_t>(x)] >= 0) continue;
            root[static_cast<std::size_t>(x)] = root[static_cast<std::size_t>(w)];
            parent_link_[static_cast<std::size_t>(x)] = k;
            parent_[static_cast<std::size_t>(x)] = w;
            // The direction is +1 when the tree link runs from parent to child, so a positive flow
            // in it feeds the child.
            direction_[static_cast<std::size_t>(x)] = l.from == w ? 1.0 : -1.0;
            in_tree[static_cast<std::size_t>(k)] = true;
            queue.push_back(x);
            order_.push_back(x);
        }
    }
    // If any node is unreachable from every source, the solver is marked unusable, and the
    // constructor stops before building the loops or the buffers.
    if (std::any_of(root.begin(), root.end(), [](int r) { return r < 0; })) {
        usable_ = false;
        return;
    }
    // Each other link's loop: the link, then from its end back to that tree's source and from
    // the source of its start out to the start (links on both paths cancel).
    std::vector<std::vector<std::pair<int, double>>> members(m);
    std::vector<double> sign(m, 0.0);
    std::vector<int> touched;
    auto walk = [&](int w, double s) {
        for (; parent_link_[static_cast<std::size_t>(w)] >= 0; w = parent_[static_cast<std::size_t>(w)]) {
            const int k = parent_link_[static_cast<std::size_t>(w)];
            sign[static_cast<std::size_t>(k)] += s * direction_[static_cast<std::size_t>(w)];
            touched.push_back(k);
        }
    };
    for (std::size_t k = 0; k < m; ++k) {
        if (in_tree[k]) continue;
        const DesignLink& l = problem.links[k];
        const int loop = loops_++;
        closing_.push_back(static_cast<int>(k));
        // Within one tree both roots are the same node, so the head term is 0. A link joining two
        // trees closes a path between their sources, driven by their head difference: sources at
        // 100 m and 95 m give 5.
        loop_head_.push_back(problem.nodes[static_cast<std::size_t>(root[static_cast<std::size_t>(l.from)])].head -
                             problem.nodes[static_cast<std::size_t>(root[static_cast<std::size_t>(l.to)])].head);
        members[k].emplace_back(loop, 1.0);
        touched.clear();
        walk(l.from, 1.0);
        walk(l.to, -1.0);
        // touched may list a link twice. Its sign is cleared on the first visit, so the second
        // adds nothing and each link enters a loop at most once.
        for (const int t : touched) {
            const double s = sign[static_cast<std::size_t>(t)];
            if (s != 0) members[static_cast<std::size_t>(t)].emplace_back(loop, s);
            sign[static_cast<std::size_t>(t)] = 0;
        }
    }
    const auto nl = static_cast<std::size_t>(loops_);
    member_start_.assign(1, 0);
    pair_start_.assign(1, 0);
    looped_index_.assign(m, -1);
    for (std::size_t k = 0; k < m; ++k) {
        // Links in no loop go to branch_, whose flows depend on the demands alone; member_start_
        // and pair_start_ hold the end offsets of each looped link's lists.
        if (members[k].empty()) {
            branch_.push_back(static_cast<int>(k));
            continue;
        }
        looped_index_[k] = static_cast<int>(looped_.size());
        looped_.push_back(static_cast<int>(k));
        // Loop indices are unique per link, so after sorting la < lb for a < b. Every pair
        // position la * nl + lb then lies on or above the diagonal, the only part factorise_loops
        // reads.
        std::sort(members[k].begin(), members[k].end());
        for (std::size_t a = 0; a < members[k].size(); ++a) {
            const auto [la, sa] = members[k][a];
            member_loop_.push_back(la);
            member_sign_.push_back(sa);
            for (std::size_t b = a; b < members[k].size(); ++b) {
                const auto [lb, sb] = members[k][b];
                pair_position_.push_back(
                    static_cast<int>(static_cast<std::size_t>(la) * nl + static_cast<std::size_t>(lb)));
                // The product of the two signs is this link's contribution, per unit gradient, to
                // the Jacobian entry coupling loops la and lb.
                pair_sign_.push_back(sa * sb);
            }
        }
        member_start_.push_back(static_cast<int>(member_loop_.size()));
        pair_start_.push_back(static_cast<int>(pair_position_.size()));
    }
    // An estimate of operations per iteration: sparse assembly, a dense factorisation of about
    // nl³/3, and the two triangular solves.
    work_ = static_cast<long>(pair_position_.size() + 2 * member_loop_.size()) +
            static_cast<long>(nl * nl * nl / 3 + 2 * nl * nl);
    gradient_.assign(m, 0.0);
    loss_.assign(m, 0.0);
    matrix_.assign(nl * nl, 0.0);
    residual_.assign(nl, 0.0);
    pivot_.assign(nl, 0.0);
    outflow_.assign(n, 0.0);
}

void LoopSolver::meet_demands(std::span<const double> demand, std::vector<double>& flows) {
    const std::size_t n = problem_.nodes.size();
    // Fixed-head nodes absorb any imbalance, so their demand is ignored; they are the forest's
    // roots.
    for (std::size_t i = 0; i < n; ++i) outflow_[i] = problem_.nodes[i].fixed_head ? 0 : demand[i];
    // Closing links keep their current flows and act as an extra withdrawal at their start and a
    // supply at their end.
    for (const int k : closing_) {
        const DesignLink& l = problem_.links[static_cast<std::size_t>(k)];
        outflow_[static_cast<std::size_t>(l.from)] += flows[static_cast<std::size_t>(k)];
        outflow_[static_cast<std::size_t>(l.to)] -= flows[static_cast<std::size_t>(k)];
    }
    // From the outermost junctions in: each takes what it passes on through its parent's link.
    for (auto w = order_.rbegin(); w != order_.rend(); ++w) {
        const auto i = static_cast<std::size_t>(*w);
        // Reverse breadth-first order visits each child before its parent, so outflow_[i] already
        // holds the whole subtree's net withdrawal: a leaf demanding 0.01 sets its parent link to
        // 0.01 times direction and adds 0.01 to its parent.
        flows[static_cast<std::size_t>(parent_link_[i])] = direction_[i] * outflow_[i];
        outflow_[static_cast<std::size_t>(parent_[i])] += outflow_[i];
    }
}

// Inlined: it is the inner loop of every iteration.
[[gnu::always_inline]] inline void LoopSolver::link_law(std::span<const double> r, std::span<const double> flows,
                                                        int link) {
    const auto k = static_cast<std::size_t>(link);
    const double ne = problem_.law.flow_exponent;
    const double g = power_(k, flows[k]);
    double gradient = ne * r[k] * g, loss = r[k] * g * flows[k];
    // The negated test also catches NaN. Below the floor the link is treated as linear with slope
    // kMinGradient, so at zero flow a gradient of 1e-7 and a loss of 0 keep its diagonal
    // contribution positive.
    if (!(gradient >= kMinGradient)) {
        gradient = kMinGradient;
        loss = kMinGradient * flows[k];
    }
    gradient_[k] = gradient;
    loss_[k] = loss;
}

void LoopSolver::head_responses(std::span<const double> r, std::span<const double> flows,
                                std::vector<double>& responses) {
    const std::size_t m = problem_.links.size(), n = problem_.nodes.size();
    // Row k of responses, n entries starting at k * n, holds each node's grade change per metre of
    // loss added in link k. All rows stay zero if the factorisation fails.
    responses.assign(m * n, 0.0);
    std::fill(matrix_.begin(), matrix_.end(), 0.0);
    for (std::size_t j = 0; j < looped_.size(); ++j) {
        link_law(r, flows, looped_[j]);
        for (int t = pair_start_[j]; t < pair_start_[j + 1]; ++t)
            matrix_[static_cast<std::size_t>(pair_position_[static_cast<std::size_t>(t)])] +=
                pair_sign_[static_cast<std::size_t>(t)] * gradient_[static_cast<std::size_t>(looped_[j])];
    }
    // The factorisation is done once here and reused by the solve for every link below.
    if (!factorise_loops()) return;
    std::vector<double> added(m, 0.0);  // per link the change of its linearised head loss
    for (std::size_t k = 0; k < m; ++k) {
        // A metre of head loss added in link k: the loops through it take the flows that keep
        // their energy equations, ...
        std::fill(residual_.begin(), residual_.end(), 0.0);
        const int own = looped_index_[k];
        if (own >= 0)
            for (int t = member_start_[static_cast<std::size_t>(own)];
                 t < member_start_[static_cast<std::size_t>(own) + 1]; ++t)
                residual_[static_cast<std::size_t>(member_loop_[static_cast<std::size_t>(t)])] =
                    member_sign_[static_cast<std::size_t>(t)];
        solve_loops();
        for (std::size_t j = 0; j < looped_.size(); ++j) {
            double step = 0;
            for (int t = member_start_[j]; t < member_start_[j + 1]; ++t)
                step -= member_sign_[static_cast<std::size_t>(t)] *
                        residual_[static_cast<std::size_t>(member_loop_[static_cast<std::size_t>(t)])];
            added[static_cast<std::size_t>(looped_[j])] = gradient_[static_cast<std::size_t>(looped_[j])] * step;
        }
        // Link k's own metre comes on top of the change induced by the loops, so for a branch link
        // only that metre moves the heads.
        added[k] += 1;
        // ... and the heads follow from the sources down the tree.
        double* row = &responses[k * n];
        for (const int w : order_) {
            const auto i = static_cast<std::size_t>(w);
            // Sources keep a row value of 0 because their heads are fixed; each child inherits its
            // parent's change less its link's added loss.
            row[i] = row[static_cast<std::size_t>(parent_[i])] -
                     direction_[i] * added[static_cast<std::size_t>(parent_link_[i])];
        }
        // The next pass overwrites the entries of looped links, but a branch link's entry would
        // persist, so it is cleared here.
        if (own < 0) added[k] = 0;
    }
}

bool LoopSolver::factorise_loops() {
    const auto nl = static_cast<std::size_t>(loops_);
    double* a = matrix_.data();
    double* d = pivot_.data();
    // Dense LDL' in the upper triangle: a[i][j] (i < j) becomes L[j][i], a[j][j] 1 / d[j].
    for (std::size_t j = 0; j < nl; ++j) {
        for (std::size_t i = 0; i < j; ++i) {
            double s = a[i * nl + j];
            // s is a[i][j] less the sum of L[i][k] L[j][k] d[k]; multiplying it by the stored 1 /
            // d[i] gives L[j][i].
            for (std::size_t k = 0; k < i; ++k) s -= a[k * nl + i] * a[k * nl + j] * d[k];
            a[i * nl + j] = s * a[i * nl + i];
        }
        double dj = a[j * nl + j];
        for (std::size_t k = 0; k < j; ++k) dj -= a[k * nl + j] * a[k * nl + j] * d[k];
        // A pivot that is not positive, NaN included, means the matrix is not positive definite,
        // and the callers stop.
        if (!(dj > 0)) return false;
        d[j] = dj;
        a[j * nl + j] = 1 / dj;
    }
    return true;
}

// Solves in place with residual_ as the right-hand side: forward substitution with the unit L,
// scaling by the stored reciprocal pivots, then back substitution with L transposed.
void LoopSolver::solve_loops() {
    const auto nl = static_cast<std::size_t>(loops_);
    const double* a = matrix_.data();
    double* x = residual_.data();
    for (std::size_t j = 0; j < nl; ++j)
        for (std::size_t k = 0; k < j; ++k) x[j] -= a[k * nl + j] * x[k];
    for (std::size_t j = 0; j < nl; ++j) x[j] *= a[j * nl + j];
    for (std::size_t j = nl; j-- > 0;)
        for (std::size_t i = j + 1; i < nl; ++i) x[j] -= a[j * nl + i] * x[i];
}

bool LoopSolver::solve(std::span<const double> r, std::span<const double> demand, std::vector<double>& flows,
                       std::vector<double>& heads, double tolerance, int max_iterations, int& iterations) {
    const std::size_t m = problem_.links.size(), n = problem_.nodes.size();
    // Flows of the wrong length start from starting_flows; otherwise the previous flows warm-start
    // the iteration.
    if (flows.size() != m) starting_flows(problem_, flows);
    // A link from a node to itself closes a loop of its own whose walks cancel, and its flow is
    // held at zero from the start.
    for (const int k : to_themselves_) flows[static_cast<std::size_t>(k)] = 0;
    // Routing the demands first makes the tree flows match the current closing-link flows; later
    // steps only circulate flow round loops, so node balances hold throughout.
    meet_demands(demand, flows);
    double* q = flows.data();
    double branch_total = 0;
    // Branch flows never change during the iteration, so their share of the convergence scale is
    // summed once.
    for (const int k : branch_) branch_total += std::abs(q[k]);
    const std::size_t looped = looped_.size();
    bool converged = false;
    for (iterations = 1; iterations <= max_iterations; ++iterations) {
        std::fill(matrix_.begin(), matrix_.end(), 0.0);
        // Each loop's residual is its energy imbalance: the signed head losses around it, less its
        // head drive.
        for (std::size_t l = 0; l < residual_.size(); ++l) residual_[l] = -loop_head_[l];
        for (std::size_t j = 0; j < looped; ++j) {
            const int k = looped_[j];
            link_law(r, flows, k);
            const double gradient = gradient_[static_cast<std::size_t>(k)], loss = loss_[static_cast<std::size_t>(k)];
            for (int t = member_start_[j]; t < member_start_[j + 1]; ++t)
                residual_[static_cast<std::size_t>(member_loop_[static_cast<std::size_t>(t)])] +=
                    member_sign_[static_cast<std::size_t>(t)] * loss;
            for (int t = pair_start_[j]; t < pair_start_[j + 1]; ++t)
                matrix_[static_cast<std::size_t>(pair_position_[static_cast<std::size_t>(t)])] +=
                    pair_sign_[static_cast<std::size_t>(t)] * gradient;
        }
        // A failed factorisation ends the iteration unconverged.
        if (!factorise_loops()) break;
        solve_loops();
        // The step: every loop's flow less its solved correction.
        double change = 0, total = branch_total;
        for (std::size_t j = 0; j < looped; ++j) {
            const int k = looped_[j];
            double step = 0;
            for (int t = member_start_[j]; t < member_start_[j + 1]; ++t)
                step -= member_sign_[static_cast<std::size_t>(t)] *
                        residual_[static_cast<std::size_t>(member_loop_[static_cast<std::size_t>(t)])];
            q[k] += step;
            // loss_ moves to its linearised value at the new flow, so the heads below use losses
            // consistent with the final step without another evaluation of the law.
            loss_[static_cast<std::size_t>(k)] += gradient_[static_cast<std::size_t>(k)] * step;
            change += std::abs(step);
            total += std::abs(q[k]);
        }
        if (!std::isfinite(change)) break;
        // Converged when the total absolute correction is within tolerance of the total absolute
        // flow: with tolerance 1e-6 and total flow 2 m3/s, up to 2e-6 of change is allowed. With
        // no loops the change is 0, so the first iteration converges.
        if (change <= tolerance * total) {
            converged = true;
            break;
        }
    }
    // Branch links are not evaluated inside the iteration, so their losses are set here at their
    // fixed flows.
    for (const int k : branch_) link_law(r, flows, k);
    heads.resize(n);
    // Fixed-head nodes keep their given heads. Every other node is set from its parent, which
    // order_ lists before it.
    for (std::size_t i = 0; i < n; ++i) heads[i] = problem_.nodes[i].head;
    for (const int w : order_) {
        const auto i = static_cast<std::size_t>(w);
        heads[i] = heads[static_cast<std::size_t>(parent_[i])] -
                   direction_[i] * loss_[static_cast<std::size_t>(parent_link_[i])];
    }
    // Flows and heads are filled from the last iterate even when the result is false.
    return converged;
}

}  // namespace zef
