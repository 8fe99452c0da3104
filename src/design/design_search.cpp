#include "design/design_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace zef {

DesignEvaluator::DesignEvaluator(const DesignProblem& problem)
    : problem_(problem), solver_(problem), flows_(problem.demands.size()), heads_(problem.demands.size()) {}

DesignEvaluation DesignEvaluator::evaluate(const Design& design) {
    ++evaluations_;
    DesignEvaluation e;
    e.cost = design_cost(problem_, design);
    e.worst_margin = std::numeric_limits<double>::infinity();
    link_resistances(problem_, design, r_);
    for (std::size_t c = 0; c < problem_.demands.size(); ++c) {
        if (!solver_.solve(r_, problem_.demands[c], flows_[c], heads_[c])) {
            // Start afresh once: a neighbour's flows can lead a far design astray.
            flows_[c].clear();
            if (!solver_.solve(r_, problem_.demands[c], flows_[c], heads_[c])) {
                e.converged = false;
                flows_[c].clear();
                continue;
            }
        }
        for (std::size_t i = 0; i < problem_.nodes.size(); ++i) {
            const DesignNode& node = problem_.nodes[i];
            if (node.fixed_head || !std::isfinite(node.min_grade)) continue;
            const double margin = heads_[c][i] - node.min_grade;
            if (margin < 0) e.shortfall -= margin;
            if (margin < e.worst_margin) {
                e.worst_margin = margin;
                e.worst_node = static_cast<int>(i);
                e.worst_case = static_cast<int>(c);
            }
        }
        if (problem_.max_velocity > 0) {
            for (std::size_t k = 0; k < problem_.links.size(); ++k) {
                const double d = problem_.links[k].sizes[static_cast<std::size_t>(design[k])].diameter;
                const double v = std::abs(flows_[c][k]) / (0.7853981633974483 * d * d);
                if (v > problem_.max_velocity) e.shortfall += v - problem_.max_velocity;
            }
        }
    }
    if (!e.converged) e.shortfall = std::numeric_limits<double>::infinity();
    return e;
}

namespace {

using Clock = std::chrono::steady_clock;

// One chain of the iterated local search, with its own evaluator, random stream and budget.
class SearchChain {
public:
    SearchChain(const DesignProblem& problem, const DesignSearchSettings& settings, std::uint64_t seed, long budget,
                Clock::time_point deadline, bool reports)
        : problem_(problem),
          settings_(settings),
          evaluator_(problem),
          random_(seed),
          budget_(budget),
          deadline_(deadline),
          reports_(reports) {
        for (std::size_t k = 0; k < problem.links.size(); ++k)
            if (problem.links[k].designed()) designed_.push_back(static_cast<int>(k));
    }

    DesignSearchResult run() {
        Design x = largest_design(problem_);
        DesignEvaluation ex = evaluate(x);
        DesignSearchResult result;
        if (!ex.feasible()) {
            result.best = x;
            result.evaluation = ex;
            result.evaluations = evaluator_.evaluations();
            return result;
        }
        descend(x, ex);
        best_ = x;
        best_eval_ = ex;
        int failures = 0;
        while (!finished()) {
            Design y = x;
            perturb(y);
            DesignEvaluation ey = evaluate(y);
            if (!repair(y, ey)) continue;
            descend(y, ey);
            if (!ey.feasible()) continue;
            if (ey.cost < best_eval_.cost) {
                best_ = y;
                best_eval_ = ey;
                failures = 0;
            } else {
                ++failures;
            }
            // Walk on from a design no dearer than the current one; back to the best after a
            // run of failures.
            if (ey.cost <= ex.cost) {
                x = y;
                ex = ey;
            }
            if (failures > 0 && failures % 8 == 0) {
                x = best_;
                ex = best_eval_;
            }
        }
        result.feasible = true;
        result.best = best_;
        result.evaluation = best_eval_;
        result.evaluations = evaluator_.evaluations();
        return result;
    }

private:
    bool finished() const {
        if (evaluator_.evaluations() >= budget_) return true;
        if (settings_.stop && settings_.stop->load(std::memory_order_relaxed)) return true;
        return settings_.time_limit > 0 && Clock::now() >= deadline_;
    }

    DesignEvaluation evaluate(const Design& d) {
        std::string key(reinterpret_cast<const char*>(d.data()), d.size() * sizeof(int));
        if (auto it = cache_.find(key); it != cache_.end()) return it->second;
        DesignEvaluation e = evaluator_.evaluate(d);
        if (cache_.size() > 200000) cache_.clear();
        cache_.emplace(std::move(key), e);
        if (reports_ && settings_.progress && evaluator_.evaluations() % 500 == 0)
            settings_.progress(evaluator_.evaluations(), best_eval_.feasible() && !best_.empty()
                                                             ? best_eval_.cost
                                                             : std::numeric_limits<double>::infinity());
        return e;
    }

    int top(int k) const { return static_cast<int>(problem_.links[static_cast<std::size_t>(k)].sizes.size()) - 1; }

    // Local descent from a feasible design: single size reductions, then a size up on one link
    // with one or two sizes down on another, until neither makes the design cheaper.
    void descend(Design& x, DesignEvaluation& ex) {
        if (!ex.feasible()) return;
        std::vector<int> order = designed_;
        for (;;) {
            bool improved = false;
            std::shuffle(order.begin(), order.end(), random_);
            for (int k : order) {
                if (finished()) return;
                if (x[k] == 0) continue;
                --x[k];
                const DesignEvaluation e = evaluate(x);
                if (e.feasible()) {
                    ex = e;
                    improved = true;
                } else {
                    ++x[k];
                }
            }
            if (improved) continue;
            pairs_.clear();
            for (int i : order)
                for (int j : order)
                    if (i != j && x[i] < top(i) && x[j] > 0) pairs_.emplace_back(i, j);
            std::shuffle(pairs_.begin(), pairs_.end(), random_);
            for (auto [i, j] : pairs_) {
                for (int down = 1; down <= 2 && x[j] - down >= 0; ++down) {
                    if (finished()) return;
                    Design y = x;
                    ++y[i];
                    y[j] -= down;
                    if (design_cost(problem_, y) >= ex.cost) continue;
                    const DesignEvaluation e = evaluate(y);
                    if (e.feasible()) {
                        x = std::move(y);
                        ex = e;
                        improved = true;
                        break;
                    }
                }
                if (improved) break;
            }
            if (!improved) return;
        }
    }

    // A few links moved a size or two at random.
    void perturb(Design& x) {
        if (designed_.empty()) return;
        std::uniform_int_distribution<std::size_t> pick(0, designed_.size() - 1);
        std::uniform_int_distribution<int> count(2, 4), step(1, 2), sign(0, 1);
        const int moves = count(random_);
        for (int t = 0; t < moves; ++t) {
            const int k = designed_[pick(random_)];
            const int s = step(random_) * (sign(random_) ? 1 : -1);
            x[k] = std::clamp(x[k] + s, 0, top(k));
        }
    }

    // Raises sizes one at a time, each time the raise that removes most shortfall per cost,
    // until the design is feasible. False when no raise helps.
    bool repair(Design& x, DesignEvaluation& ex) {
        while (!ex.feasible()) {
            int chosen = -1;
            double best_score = 0;
            DesignEvaluation chosen_eval;
            for (int k : designed_) {
                if (finished()) return false;
                if (x[k] == top(k)) continue;
                ++x[k];
                const DesignEvaluation e = evaluate(x);
                --x[k];
                const double gain = ex.shortfall - e.shortfall;
                const double added = std::max(e.cost - ex.cost, 1e-9);
                const double score =
                    std::isinf(ex.shortfall) ? (std::isinf(e.shortfall) ? 0 : 1 / added) : gain / added;
                if (score > best_score) {
                    best_score = score;
                    chosen = k;
                    chosen_eval = e;
                }
            }
            if (chosen < 0) return false;
            ++x[chosen];
            ex = chosen_eval;
        }
        return true;
    }

    const DesignProblem& problem_;
    const DesignSearchSettings& settings_;
    DesignEvaluator evaluator_;
    std::mt19937_64 random_;
    long budget_;
    Clock::time_point deadline_;
    bool reports_;
    std::vector<int> designed_;
    std::vector<std::pair<int, int>> pairs_;
    std::unordered_map<std::string, DesignEvaluation> cache_;
    Design best_;
    DesignEvaluation best_eval_;
};

}  // namespace

DesignSearchResult search_design(const DesignProblem& problem, const DesignSearchSettings& settings) {
    int threads = std::max(1, settings.threads);
#ifdef __EMSCRIPTEN__
    threads = 1;  // the page runs the search on its one worker
#endif
    const auto deadline =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.time_limit));
    const long budget = std::max(1L, settings.max_evaluations / threads);
    std::vector<DesignSearchResult> results(static_cast<std::size_t>(threads));
    auto chain = [&](int t) {
        // Each chain's seed from the run's seed, so that one seed gives one result per thread count.
        const std::uint64_t seed =
            settings.seed * 0x9E3779B97F4A7C15ULL + static_cast<std::uint64_t>(t) * 0xD1B54A32D192ED03ULL;
        SearchChain c(problem, settings, seed, budget, deadline, t == 0);
        results[static_cast<std::size_t>(t)] = c.run();
    };
#ifndef __EMSCRIPTEN__
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(chain, t);
    chain(0);
    for (std::thread& w : workers) w.join();
#else
    chain(0);
#endif
    DesignSearchResult best = results[0];
    best.evaluations = 0;
    for (const DesignSearchResult& r : results) {
        best.evaluations += r.evaluations;
        if (r.feasible && (!best.feasible || r.evaluation.cost < best.evaluation.cost)) {
            const long evaluations = best.evaluations;
            best = r;
            best.evaluations = evaluations;
        }
    }
    return best;
}

}  // namespace zef
