#include "design/design_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace zef {

DesignEvaluator::DesignEvaluator(const DesignProblem& problem)
    : problem_(problem), solver_(problem), flows_(problem.demands.size()), heads_(problem.demands.size()) {
    r_.resize(problem.links.size());
    for (const DesignLink& l : problem.links) {
        size_start_.push_back(size_resistance_.size());
        for (const PipeSize& s : l.sizes) {
            size_resistance_.push_back(size_resistance(problem.law, l, s));
            size_cost_.push_back(l.length * s.unit_cost);
        }
    }
}

DesignEvaluation DesignEvaluator::evaluate(const Design& design) {
    ++evaluations_;
    DesignEvaluation e;
    e.worst_margin = std::numeric_limits<double>::infinity();
    // The cost as design_cost adds it up.
    for (std::size_t k = 0; k < r_.size(); ++k) {
        const std::size_t at = size_start_[k] + static_cast<std::size_t>(design[k]);
        e.cost += size_cost_[at];
        r_[k] = size_resistance_[at];
    }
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

DesignEvaluation DesignEvaluator::evaluate_with_responses(const Design& design,
                                                          std::vector<std::vector<double>>& responses) {
    const DesignEvaluation e = evaluate(design);
    responses.resize(problem_.demands.size());
    for (std::size_t c = 0; c < problem_.demands.size(); ++c) {
        if (flows_[c].size() == problem_.links.size()) solver_.head_responses(r_, flows_[c], responses[c]);
        else responses[c].assign(problem_.links.size() * problem_.nodes.size(), 0.0);
    }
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
        Design x = settings_.start ? *settings_.start : largest_design(problem_);
        DesignEvaluation ex = evaluate(x);
        DesignSearchResult result;
        if (!ex.feasible() || budget_ <= 0) {
            result.feasible = ex.feasible();
            result.best = x;
            result.evaluation = ex;
            result.evaluations = evaluator_.evaluations();
            return result;
        }
        descend(x, ex);
        new_best(x, ex);
        int failures = 0;
        // A small problem can run out of designs not yet evaluated: the search ends after a
        // run of rounds that evaluate nothing new.
        long idle_rounds = 0;
        for (long before = -1; !finished() && !designed_.empty() && idle_rounds < kIdleRounds;) {
            idle_rounds = evaluator_.evaluations() == before ? idle_rounds + 1 : 0;
            before = evaluator_.evaluations();
            // A small kick from the current design; a larger one from the best after a long
            // run without a new best.
            Design y = x;
            const bool restart = failures >= kRestartAfter;
            if (restart) {
                y = best_;
                for (int t = 0; t < 3; ++t) perturb(y);
                failures = 0;
            } else {
                perturb(y);
            }
            DesignEvaluation ey = evaluate(y);
            if (!repair(y, ey)) continue;
            descend(y, ey);
            if (!ey.feasible()) continue;
            if (ey.cost < best_eval_.cost) {
                new_best(y, ey);
                failures = 0;
            } else {
                ++failures;
            }
            // Walk on from a design at most a little dearer than the current one; back to the
            // best after a run of failures.
            if (restart || ey.cost <= ex.cost * (1 + kAcceptWorse)) {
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
    void new_best(const Design& x, const DesignEvaluation& ex) {
        best_ = x;
        best_eval_ = ex;
        if (reports_ && settings_.improved) settings_.improved(best_, best_eval_.cost);
    }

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
        // After each batch of evaluations (the responses' evaluations count too).
        if (reports_ && settings_.progress && evaluator_.evaluations() >= next_report_) {
            next_report_ = (evaluator_.evaluations() / kBatch + 1) * kBatch;
            settings_.progress(evaluator_.evaluations(), best_eval_.feasible() && !best_.empty()
                                                             ? best_eval_.cost
                                                             : std::numeric_limits<double>::infinity());
        }
        return e;
    }

    int top(int k) const { return static_cast<int>(problem_.links[static_cast<std::size_t>(k)].sizes.size()) - 1; }

    // One link's new size in a move.
    struct Change {
        int link = -1;
        int size = 0;
    };
    struct Move {
        Change a, b;  // b.link < 0 for a move of one link
        double saving = 0;
        double predicted = 0;  // the predicted smallest margin (m)
    };

    // Evaluates `x` with the heads' responses, and keeps what the predictions need.
    DesignEvaluation linearise(const Design& x) {
        const DesignEvaluation e = evaluator_.evaluate_with_responses(x, responses_);
        const std::size_t n = problem_.nodes.size();
        const double ne = problem_.law.flow_exponent;
        margins_.assign(problem_.demands.size() * n, std::numeric_limits<double>::infinity());
        unit_loss_.assign(problem_.demands.size() * problem_.links.size(), 0.0);
        for (std::size_t c = 0; c < problem_.demands.size(); ++c) {
            const std::vector<double>& h = evaluator_.heads()[c];
            const std::vector<double>& q = evaluator_.flows()[c];
            if (q.size() != problem_.links.size()) continue;
            for (std::size_t i = 0; i < n; ++i)
                if (!problem_.nodes[i].fixed_head && std::isfinite(problem_.nodes[i].min_grade))
                    margins_[c * n + i] = h[i] - problem_.nodes[i].min_grade;
            for (std::size_t k = 0; k < problem_.links.size(); ++k)
                unit_loss_[c * problem_.links.size() + k] = std::pow(std::abs(q[k]), ne - 1) * q[k];
        }
        return e;
    }

    // The predicted added head loss of link k at size s in load case c.
    double added_loss(std::size_t c, int k, int s, const Design& x) const {
        const auto kk = static_cast<std::size_t>(k);
        return (evaluator_.resistance(kk, s) - evaluator_.resistance(kk, x[k])) *
               unit_loss_[c * problem_.links.size() + static_cast<std::size_t>(k)];
    }

    // The predicted smallest margin and the predicted shortfall after the changes.
    std::pair<double, double> predict(const Design& x, Change a, Change b) const {
        const std::size_t n = problem_.nodes.size();
        double worst = std::numeric_limits<double>::infinity(), shortfall = 0;
        for (std::size_t c = 0; c < problem_.demands.size(); ++c) {
            const double la = added_loss(c, a.link, a.size, x);
            const double lb = b.link >= 0 ? added_loss(c, b.link, b.size, x) : 0;
            const double* ra = &responses_[c][static_cast<std::size_t>(a.link) * n];
            const double* rb = b.link >= 0 ? &responses_[c][static_cast<std::size_t>(b.link) * n] : nullptr;
            for (std::size_t i = 0; i < n; ++i) {
                const double m0 = margins_[c * n + i];
                if (!std::isfinite(m0)) continue;
                const double m = m0 + la * ra[i] + (rb ? lb * rb[i] : 0);
                worst = std::min(worst, m);
                if (m < 0) shortfall -= m;
            }
        }
        return {worst, shortfall};
    }

    // The most a change lifts the margin of any node in any load case (m).
    double most_lift(const Design& x, Change a) const {
        const std::size_t n = problem_.nodes.size();
        double most = 0;
        for (std::size_t c = 0; c < problem_.demands.size(); ++c) {
            const double la = added_loss(c, a.link, a.size, x);
            const double* ra = &responses_[c][static_cast<std::size_t>(a.link) * n];
            for (std::size_t i = 0; i < n; ++i)
                if (std::isfinite(margins_[c * n + i])) most = std::max(most, la * ra[i]);
        }
        return most;
    }

    double link_cost(int k, int s) const {
        const DesignLink& l = problem_.links[static_cast<std::size_t>(k)];
        return l.length * l.sizes[static_cast<std::size_t>(s)].unit_cost;
    }

    // Local descent from a feasible design: of the moves that make it cheaper (one link down,
    // or one link up by one or two sizes with another down by up to three), those the linear
    // responses predict feasible, the largest saving first; ends when none of the first few
    // holds.
    void descend(Design& x, DesignEvaluation& ex) {
        if (!ex.feasible()) return;
        std::vector<Move> moves;
        for (;;) {
            if (finished()) return;
            ex = linearise(x);
            if (!ex.feasible()) return;
            moves.clear();
            // Each size down alone, its predicted smallest margin.
            alone_.resize(problem_.links.size());
            for (int j : designed_) {
                alone_[static_cast<std::size_t>(j)].assign(static_cast<std::size_t>(x[j]), 0.0);
                for (int sj = 0; sj < x[j]; ++sj) {
                    Move mv{{j, sj}, {-1, 0}, link_cost(j, x[j]) - link_cost(j, sj), 0};
                    mv.predicted = predict(x, mv.a, mv.b).first;
                    alone_[static_cast<std::size_t>(j)][static_cast<std::size_t>(sj)] = mv.predicted;
                    if (mv.predicted >= 0) moves.push_back(mv);
                }
            }
            for (int i : designed_) {
                for (int si = x[i] + 1; si <= std::min(top(i), x[i] + 2); ++si) {
                    const double up = link_cost(i, si) - link_cost(i, x[i]);
                    // No pair can do better than the size down alone plus the most this raise
                    // lifts any margin.
                    const double lift = most_lift(x, {i, si});
                    for (int j : designed_) {
                        if (j == i) continue;
                        for (int sj = std::max(0, x[j] - 3); sj < x[j]; ++sj) {
                            const double saving = link_cost(j, x[j]) - link_cost(j, sj) - up;
                            if (saving <= 0) continue;
                            if (alone_[static_cast<std::size_t>(j)][static_cast<std::size_t>(sj)] + lift < 0) continue;
                            Move mv{{i, si}, {j, sj}, saving, 0};
                            mv.predicted = predict(x, mv.a, mv.b).first;
                            if (mv.predicted >= 0) moves.push_back(mv);
                        }
                    }
                }
            }
            // Equal savings in a random order, so that chains differ.
            shuffle(moves);
            std::stable_sort(moves.begin(), moves.end(),
                             [](const Move& p, const Move& q) { return p.saving > q.saving; });
            bool improved = false;
            const std::size_t tries = std::min<std::size_t>(moves.size(), kTries);
            for (std::size_t t = 0; t < tries && !improved; ++t) {
                if (finished()) return;
                Design y = x;
                y[moves[t].a.link] = moves[t].a.size;
                if (moves[t].b.link >= 0) y[moves[t].b.link] = moves[t].b.size;
                const DesignEvaluation e = evaluate(y);
                if (e.feasible()) {
                    x = std::move(y);
                    improved = true;
                }
            }
            if (!improved) return;  // ex is still x's, from its linearisation
        }
    }

    // A few links moved a size or two at random.
    void perturb(Design& x) {
        if (designed_.empty()) return;
        const int moves = 2 + static_cast<int>(below(3));
        for (int t = 0; t < moves; ++t) {
            const int k = designed_[below(designed_.size())];
            const int step = 1 + static_cast<int>(below(2));
            const int s = below(2) ? step : -step;
            x[k] = std::clamp(x[k] + s, 0, top(k));
        }
    }

    // A uniform number in [0, n) from the random stream, by rejection. The standard library's
    // distributions and shuffle are left to each implementation; these give one sequence for
    // one seed in the native and the WebAssembly build alike.
    std::size_t below(std::size_t n) {
        const std::uint64_t range = n;
        const std::uint64_t limit =
            std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % range;
        std::uint64_t x = random_();
        while (x >= limit) x = random_();
        return static_cast<std::size_t>(x % range);
    }

    template <class T>
    void shuffle(std::vector<T>& v) {
        for (std::size_t k = v.size(); k > 1; --k) std::swap(v[k - 1], v[below(k)]);
    }

    // Raises sizes one at a time, each time the raise that the linear responses predict to
    // remove most shortfall per cost, until the design is feasible. False when no raise helps.
    bool repair(Design& x, DesignEvaluation& ex) {
        for (std::size_t step = 0; !ex.feasible(); ++step) {
            if (finished() || step > 3 * designed_.size()) return false;
            ex = linearise(x);
            if (ex.feasible()) break;
            if (!ex.converged) {
                // No responses without flows: raise the cheapest link that can grow.
                int k = -1;
                for (int j : designed_)
                    if (x[j] < top(j) && (k < 0 || link_cost(j, x[j] + 1) - link_cost(j, x[j]) <
                                                       link_cost(k, x[k] + 1) - link_cost(k, x[k])))
                        k = j;
                if (k < 0) return false;
                ++x[k];
                continue;
            }
            Change chosen;
            double best_score = 0;
            for (int k : designed_) {
                for (int s = x[k] + 1; s <= std::min(top(k), x[k] + 2); ++s) {
                    const double gain = ex.shortfall - predict(x, {k, s}, {-1, 0}).second;
                    const double score = gain / std::max(link_cost(k, s) - link_cost(k, x[k]), 1e-9);
                    if (score > best_score) {
                        best_score = score;
                        chosen = {k, s};
                    }
                }
            }
            if (chosen.link < 0 || finished()) return false;
            x[chosen.link] = chosen.size;
            ex = evaluate(x);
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
    static constexpr std::size_t kTries = 12;  // moves evaluated per descent step
    static constexpr int kRestartAfter = 30;   // iterations without a new best
    static constexpr double kAcceptWorse = 0.01;
    static constexpr long kIdleRounds = 1000;
    static constexpr long kBatch = 100;  // evaluations between progress reports
    long next_report_ = kBatch;
    std::vector<std::vector<double>> responses_;
    std::vector<double> margins_, unit_loss_;
    std::vector<std::vector<double>> alone_;  // per link and smaller size, the predicted smallest margin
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
    const long budget = settings.max_evaluations <= 0 ? 0 : std::max(1L, settings.max_evaluations / threads);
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
    if (settings.progress && best.feasible) settings.progress(best.evaluations, best.evaluation.cost);
    return best;
}

}  // namespace zef
