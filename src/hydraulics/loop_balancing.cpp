#include "hydraulics/loop_balancing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ZEF_LANE_SUMS_AVX 1
#endif

#include "context/progress_log.h"
#include "context/run.h"
#include "hydraulics/loop_pipe_support.h"
#include "hydraulics/power_term.h"
#include "io/number_format.h"
#include "network/loop_pipe_index.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Correction iterations allowed in one balancing before the loop table is taken as divergent.
// Balanced networks need a few hundred at most; at the data model's capacity, with a progress
// line per loop and iteration, ten thousand take about a second.
constexpr int kIterationLimit = 10000;

// Closure error given to an open path: it never holds back convergence.
constexpr double kOpenPathClosure = 0.00009;

// Stand-in for a zero flow or a zero resistance sum, so that the divisions stay defined.
constexpr double kTiny = 1E-15;

// Closed loops are balanced eight at a time: their running sums are independent chains of
// additions and roundings, which the processor overlaps.
constexpr int32_t kLanes = 8;

// One loop of the table and where its pipes lie in the flat arrays of the balancer.
struct LoopSpan {
    int32_t first = 0;   // flat index of position 1
    int32_t stride = 1;  // from one position to the next: kLanes in a closed loop's group
    int32_t count = 0;   // pipes
    bool open = false;
    // An open path none of whose links stands in an earlier loop keeps its flows once the
    // zero flows have become tiny: from the pass in which all its head losses came out
    // unchanged, every later pass would write the same values, so it is skipped.
    bool copies_master = false;
    bool settled = false;

    size_t at(int32_t j) const { return static_cast<size_t>(first + (j - 1) * stride); }
    size_t last() const { return at(count); }
};

// Up to kLanes closed loops side by side: position j (from 0) of lane l is the flat index
// base + j * kLanes + l. A lane shorter than the group, or without a loop, is padded with
// pipes of flow 1 and head loss 0, which no step changes.
struct LaneGroup {
    int32_t base = 0;
    int32_t rows = 0;
};

// A closed loop and the flat index of its last pipe, where its running sums end.
struct ClosedEnd {
    int32_t loop;
    size_t last;
};

// A pipe that takes its flow and head loss from the master occurrence of its link.
struct Copy {
    int32_t pipe;    // flat index of the later occurrence
    int32_t master;  // flat index of the master
};

// A pipe of a closed loop without a master: the corrections that move its flow.
struct Corrected {
    int32_t pipe;   // flat index
    int32_t loop;   // its own loop
    int32_t later;  // loop of the first later occurrence of its link; 0 = none
};

// Whether a sum cannot be stored as a Single (it rounds to infinity, or is NaN).
inline bool beyond_single(double sum) { return !fits_single(sum); }

// Running sums of the lanes of a group, row by row: out(j, l) = in(j, l) + out(j - 1, l),
// evaluated in double and stored as Single. Returns whether a sum cannot be stored.
template <class T>
bool lane_sums(const T* in, float* out, int32_t rows) {
#if defined(__SSE2__)
    static_assert(kLanes % 4 == 0);
    __m128 total[kLanes / 2];  // two lanes each, in the low half
    for (__m128& t : total) t = _mm_setzero_ps();
    __m128d beyond = _mm_setzero_pd();
    const __m128d limit = _mm_set1_pd(kSingleOverflow);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    for (int32_t j = 0; j < rows; ++j, in += kLanes, out += kLanes) {
        for (int32_t p = 0; p < kLanes / 2; p += 2) {
            __m128d a0, a1;
            if constexpr (sizeof(T) == sizeof(double)) {
                a0 = _mm_loadu_pd(in + 2 * p);
                a1 = _mm_loadu_pd(in + 2 * p + 2);
            } else {
                const __m128 x = _mm_loadu_ps(in + 2 * p);
                a0 = _mm_cvtps_pd(x);
                a1 = _mm_cvtps_pd(_mm_movehl_ps(x, x));
            }
            const __m128d s0 = _mm_add_pd(a0, _mm_cvtps_pd(total[p]));
            const __m128d s1 = _mm_add_pd(a1, _mm_cvtps_pd(total[p + 1]));
            beyond = _mm_or_pd(beyond, _mm_cmpnlt_pd(_mm_and_pd(s0, magnitude), limit));
            beyond = _mm_or_pd(beyond, _mm_cmpnlt_pd(_mm_and_pd(s1, magnitude), limit));
            total[p] = _mm_cvtpd_ps(s0);
            total[p + 1] = _mm_cvtpd_ps(s1);
            _mm_storeu_ps(out + 2 * p, _mm_movelh_ps(total[p], total[p + 1]));
        }
    }
    return _mm_movemask_pd(beyond) != 0;
#else
    float total[kLanes] = {};
    bool beyond = false;
    for (int32_t j = 0; j < rows; ++j, in += kLanes, out += kLanes)
        for (int32_t l = 0; l < kLanes; ++l) {
            const double sum = static_cast<double>(in[l]) + total[l];
            beyond |= beyond_single(sum);
            total[l] = static_cast<float>(sum);
            out[l] = total[l];
        }
    return beyond;
#endif
}

#if defined(ZEF_LANE_SUMS_AVX)
// lane_sums with four lanes to a register where the processor has AVX: the same additions
// and roundings (exact widening, one correctly rounded double addition, one rounding to
// Single), half the instructions.
template <class T>
__attribute__((target("avx"))) bool lane_sums_avx(const T* in, float* out, int32_t rows) {
    static_assert(kLanes == 8);
    __m128 total0 = _mm_setzero_ps(), total1 = _mm_setzero_ps();
    __m256d beyond = _mm256_setzero_pd();
    const __m256d limit = _mm256_set1_pd(kSingleOverflow);
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(INT64_MAX));
    for (int32_t j = 0; j < rows; ++j, in += kLanes, out += kLanes) {
        __m256d a0, a1;
        if constexpr (sizeof(T) == sizeof(double)) {
            a0 = _mm256_loadu_pd(in);
            a1 = _mm256_loadu_pd(in + 4);
        } else {
            a0 = _mm256_cvtps_pd(_mm_loadu_ps(in));
            a1 = _mm256_cvtps_pd(_mm_loadu_ps(in + 4));
        }
        const __m256d s0 = _mm256_add_pd(a0, _mm256_cvtps_pd(total0));
        const __m256d s1 = _mm256_add_pd(a1, _mm256_cvtps_pd(total1));
        beyond = _mm256_or_pd(beyond, _mm256_cmp_pd(_mm256_and_pd(s0, magnitude), limit, _CMP_NLT_UQ));
        beyond = _mm256_or_pd(beyond, _mm256_cmp_pd(_mm256_and_pd(s1, magnitude), limit, _CMP_NLT_UQ));
        total0 = _mm256_cvtpd_ps(s0);
        total1 = _mm256_cvtpd_ps(s1);
        _mm_storeu_ps(out, total0);
        _mm_storeu_ps(out + 4, total1);
    }
    return _mm256_movemask_pd(beyond) != 0;
}

#endif

bool has_avx() {
#if defined(ZEF_LANE_SUMS_AVX)
    return __builtin_cpu_supports("avx");
#else
    return false;
#endif
}

// The running sums of a lane group, with AVX when wide is set.
template <class T>
bool group_sums(bool wide, const T* in, float* out, int32_t rows) {
#if defined(ZEF_LANE_SUMS_AVX)
    if (wide) return lane_sums_avx(in, out, rows);
#else
    (void)wide;
#endif
    return lane_sums(in, out, rows);
}

// For the n pipes k listed: a zero flow q[k] becomes tiny, then r[k] = h[k] / q[k] / 1000
// stored as Single. Two pipes at a time where the processor has packed doubles: each
// quotient is rounded exactly as the scalar one.
void resistances(const int32_t* pipes, size_t n, const double* h, double* q, float* r) {
    size_t x = 0;
#if defined(__SSE2__)
    const __m128d thousand = _mm_set1_pd(1000);
    const __m128d tiny = _mm_set1_pd(kTiny);
    const __m128d zero = _mm_setzero_pd();
    for (; x + 2 <= n; x += 2) {
        const size_t a = static_cast<size_t>(pipes[x]), b = static_cast<size_t>(pipes[x + 1]);
        const __m128d loss = _mm_loadh_pd(_mm_load_sd(h + a), h + b);
        __m128d flow = _mm_loadh_pd(_mm_load_sd(q + a), q + b);
        const __m128d is_zero = _mm_cmpeq_pd(flow, zero);
        flow = _mm_or_pd(_mm_and_pd(is_zero, tiny), _mm_andnot_pd(is_zero, flow));
        _mm_store_sd(q + a, flow);
        _mm_storeh_pd(q + b, flow);
        const __m128 quotient = _mm_cvtpd_ps(_mm_div_pd(_mm_div_pd(loss, flow), thousand));
        _mm_store_ss(r + a, quotient);
        _mm_store_ss(r + b, _mm_shuffle_ps(quotient, quotient, 1));
    }
#endif
    for (; x < n; ++x) {
        const size_t k = static_cast<size_t>(pipes[x]);
        if (q[k] == 0) q[k] = kTiny;
        r[k] = static_cast<float>(h[k] / q[k] / 1000);
    }
}

// The balancing works on flat copies of the loop-pipe columns: the closed loops' pipes in
// lane groups, then the open paths', loop by loop. Every step computes what the written
// order of the algorithm computes, value for value; only the order in which independent
// values are computed differs. A step that meets a value it cannot store is done again in
// the written order, which fails the run with the cause that order meets first.
class Balancer {
public:
    Balancer(Run& run, const LoopPipeIndex& index, bool wide_vectors)
        : run_(run), s_(run.st), index_(index), wide_(wide_vectors && has_avx()) {}

    void set_up();
    void run_iterations();
    void store_results();

private:
    void lay_out();
    void iterate();
    void head_losses();
    void corrections();
    void update_flows();
    void copy_updated_masters();
    bool loop_corrections();
    void head_losses_in_order();
    void corrections_in_order();

    Run& run_;
    CalcState& s_;
    const LoopPipeIndex& index_;
    const PowerFunction power_ = power_function();
    const bool wide_;
    int32_t loop_count_ = 0;
    int32_t closed_pipes_ = 0;     // flat indices below belong to the lane groups
    std::vector<LoopSpan> loops_;  // [1..loop_count]
    std::vector<LaneGroup> groups_;
    std::vector<ClosedEnd> closed_ends_;  // in the order of the groups
    std::vector<int32_t> open_;           // the open paths in loop order
    std::vector<int32_t> candidates_;     // open paths that may still settle
    std::vector<int32_t> own_;            // pipes without a master, except in candidates
    std::vector<Copy> copies_;            // later occurrences, closed loops' first
    size_t closed_copies_ = 0;
    std::vector<int32_t> master_of_;    // flat index of the master of each pipe; -1 = none
    std::vector<Corrected> corrected_;  // pipes of closed loops without a master
    std::vector<int32_t> dividers_;     // pipes of closed loops whose quotient h / Q is divided
    std::vector<double> factor_;        // hazen_williams_factor of the pipe
    std::vector<double> length_;
    std::vector<double> flow_;
    std::vector<double> loss_;
    // The flow whose head loss loss_ holds (pipes without a master): a pipe whose flow has
    // not changed needs no new power term. NaN until the first head loss: nothing matches.
    std::vector<double> loss_flow_;
    std::vector<float> loss_total_;
    std::vector<float> resistance_;
    std::vector<float> resistance_total_;
    std::vector<int32_t> newly_settled_;
    float* closure_ = nullptr;
    float* resistance_sum_ = nullptr;
    float* correction_ = nullptr;
};

void Balancer::set_up() {
    CalcState& s = s_;
    loop_count_ = s.loop_count;
    const int32_t max_count = count_of(s.max_loop_pipe_count);
    s.loop_closure_error.create(loop_count_);
    s.loop_pipe_loss_total.create(max_count, loop_count_);
    s.loop_pipe_resistance.create(max_count, loop_count_);
    s.loop_pipe_resistance_total.create(max_count, loop_count_);
    s.loop_resistance_sum.create(loop_count_);
    s.loop_flow_correction.create(loop_count_);
    s.loop_pipe_velocity.create(max_count, loop_count_);
    s.loop_pipe_hydraulic_gradient.create(max_count, loop_count_);
    for (int32_t i = 1; i <= loop_count_; ++i) s.loop_closure_error(i) = 10;
    closure_ = s.loop_closure_error.data();
    resistance_sum_ = s.loop_resistance_sum.data();
    correction_ = s.loop_flow_correction.data();
    if (loop_count_ == 0) return;

    // The checks of the loop table in loop order, so that the first fault is named.
    const LoopPipeIndex& index = index_;
    loops_.assign(static_cast<size_t>(loop_count_) + 1, LoopSpan{});
    for (int32_t i = 1; i <= loop_count_; ++i) loops_[static_cast<size_t>(i)].count = count_of(s.loop_pipe_count(i));
    for (int32_t i = 1; i <= loop_count_; ++i) {
        LoopSpan& v = loops_[static_cast<size_t>(i)];
        v.open = s.loop_open(i) != 0;
        (void)loop_column(s.loop_pipe_flow, v.count, i);
        (void)loop_column(s.loop_pipe_head_loss, v.count, i);
        (void)loop_column(s.loop_pipe_loss_total, v.count, i);
        // A closed loop without pipes keeps its closure error of 10 and could never settle.
        if (v.count <= 0 && !v.open)
            fail_run(run_,
                     "管網 " + std::to_string(i) + " に管路がありません（節点名が 1 つだけの管網は計算できません）");
        for (int32_t j = 1; j <= v.count; ++j) check_loop_pipe_data(run_, j, i);
        v.count = std::max(v.count, 0);
    }
    lay_out();

    FactorCache factors;
    std::vector<Copy> open_copies;
    for (int32_t i = 1; i <= loop_count_; ++i) {
        LoopSpan& v = loops_[static_cast<size_t>(i)];
        for (int32_t j = 1; j <= v.count; ++j) {
            const size_t k = v.at(j);
            factor_[k] = factors.of(s.loop_pipe_c_value(j, i), s.loop_pipe_diameter(j, i));
            length_[k] = s.loop_pipe_length(j, i);
            flow_[k] = s.loop_pipe_flow(j, i);
            loss_[k] = s.loop_pipe_head_loss(j, i);
            // A master lies in an earlier loop, so it is never a copy itself.
            const LoopPipeRef master = index.master(j, i);
            if (master.found()) {
                v.copies_master = true;
                const Copy c{static_cast<int32_t>(k),
                             static_cast<int32_t>(loops_[static_cast<size_t>(master.loop)].at(master.pipe))};
                master_of_[k] = c.master;
                (v.open ? open_copies : copies_).push_back(c);
            } else if (!v.open) {
                corrected_.push_back({static_cast<int32_t>(k), i, index.first_later(j, i).loop});
            }
        }
    }
    closed_copies_ = copies_.size();
    copies_.insert(copies_.end(), open_copies.begin(), open_copies.end());
    for (const Corrected& c : corrected_) dividers_.push_back(c.pipe);
    for (size_t x = 0; x < closed_copies_; ++x)
        if (copies_[x].master >= closed_pipes_) dividers_.push_back(copies_[x].pipe);
    std::sort(dividers_.begin(), dividers_.end());
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (v.open && !v.copies_master) {
            candidates_.push_back(i);
            continue;
        }
        for (int32_t j = 1; j <= v.count; ++j)
            if (master_of_[v.at(j)] < 0) own_.push_back(static_cast<int32_t>(v.at(j)));
    }
}

// Places the pipes in the flat arrays: the closed loops, ordered by their number of pipes,
// in groups of kLanes; then the open paths one after the other.
void Balancer::lay_out() {
    std::vector<int32_t> closed;
    for (int32_t i = 1; i <= loop_count_; ++i) (loops_[static_cast<size_t>(i)].open ? open_ : closed).push_back(i);
    std::stable_sort(closed.begin(), closed.end(), [&](int32_t a, int32_t b) {
        return loops_[static_cast<size_t>(a)].count < loops_[static_cast<size_t>(b)].count;
    });
    int32_t next = 0;
    for (size_t x = 0; x < closed.size(); x += kLanes) {
        LaneGroup g;
        g.base = next;
        for (int32_t l = 0; l < kLanes && x + static_cast<size_t>(l) < closed.size(); ++l) {
            const int32_t i = closed[x + static_cast<size_t>(l)];
            LoopSpan& v = loops_[static_cast<size_t>(i)];
            g.rows = std::max(g.rows, v.count);
            v.first = g.base + l;
            v.stride = kLanes;
            closed_ends_.push_back({i, v.last()});
        }
        next += g.rows * kLanes;
        groups_.push_back(g);
    }
    closed_pipes_ = next;
    for (int32_t i : open_) {
        loops_[static_cast<size_t>(i)].first = next;
        next += loops_[static_cast<size_t>(i)].count;
    }
    const size_t n = static_cast<size_t>(next);
    factor_.assign(n, 0);
    length_.assign(n, 0);
    flow_.assign(n, 1);  // the padding's flow; every pipe's own is set from the table
    loss_.assign(n, 0);
    loss_flow_.assign(n, std::nan(""));
    loss_total_.assign(n, 0);
    resistance_.assign(n, 0);
    resistance_total_.assign(n, 0);
    master_of_.assign(n, -1);
}

// Each loop k in turn is waited for until its closure error is within the tolerance; every
// iteration corrects all loops. A loop passed earlier is not tested again, even if it drifts
// above the tolerance while a later one is waited for.
void Balancer::run_iterations() {
    int iterations = 0;
    for (int32_t k = 1; k <= loop_count_; ++k) {
        while (closure_[k] > s_.head_tolerance) {
            if (iterations == kIterationLimit)
                fail_run(run_, "管網 " + std::to_string(k) + " が " + std::to_string(kIterationLimit) +
                                   " 回の修正計算で収束しません（計算精度 (Σh) = " + number_text(closure_[k]) +
                                   " m、許容値 " + number_text(s_.head_tolerance) + " m）" +
                                   (s_.head_tolerance > 0 ? "" : "。一般パラメータの計算は正の値にしてください"));
            ++iterations;
            iterate();
        }
    }
    if (iterations > 0) copy_updated_masters();
}

void Balancer::iterate() {
    s_.correction_count = to_single(static_cast<double>(s_.correction_count) + 1);
    head_losses();
    corrections();
    update_flows();
}

// Head loss of every pipe from its flow; the later occurrence of a shared link takes its
// master's flow and head loss with the opposite sign. The power terms come first, then the
// copies, then the running sums.
void Balancer::head_losses() {
    for (const int32_t x : own_) {
        const size_t k = static_cast<size_t>(x);
        const double q = flow_[k];
        if (q == loss_flow_[k]) continue;
        loss_[k] = hazen_williams_loss(factor_[k], length_[k], q, power_);
        loss_flow_[k] = q;
    }
    newly_settled_.clear();
    for (const int32_t i : candidates_) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        bool unchanged = true;
        for (size_t k = v.at(1); k < v.at(1) + static_cast<size_t>(v.count); ++k) {
            const double q = flow_[k];
            if (q == loss_flow_[k]) continue;
            unchanged = false;
            loss_[k] = hazen_williams_loss(factor_[k], length_[k], q, power_);
            loss_flow_[k] = q;
        }
        if (unchanged) newly_settled_.push_back(i);
    }
    for (const Copy& c : copies_) {
        loss_[static_cast<size_t>(c.pipe)] = -loss_[static_cast<size_t>(c.master)];
        flow_[static_cast<size_t>(c.pipe)] = -flow_[static_cast<size_t>(c.master)];
    }

    // Running sums. A head loss that is not finite makes its sum fail the check as well.
    bool beyond = false;
    for (const LaneGroup& g : groups_)
        beyond |= group_sums(wide_, loss_.data() + g.base, loss_total_.data() + g.base, g.rows);
    for (const ClosedEnd& e : closed_ends_) closure_[e.loop] = std::fabs(loss_total_[e.last]);
    const float open_closure = static_cast<float>(kOpenPathClosure);
    for (const int32_t i : open_) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (v.settled || v.count == 0) continue;
        const double* h = loss_.data() + v.first;
        float* lt = loss_total_.data() + v.first;
        float total = 0;
        for (int32_t j = 0; j < v.count; ++j) {
            const double sum = h[j] + static_cast<double>(total);
            beyond |= beyond_single(sum);
            total = static_cast<float>(sum);
            lt[j] = total;
        }
        closure_[i] = open_closure;
    }
    if (beyond) [[unlikely]] {
        head_losses_in_order();  // fails; logs the lines of the loops before the fault
    } else if (s_.progress_mode != 0) {
        for (int32_t i = 1; i <= loop_count_; ++i) log_line(run_, balancing_progress_line(s_, i, closure_[i]));
    }
    for (const int32_t i : newly_settled_) {
        loops_[static_cast<size_t>(i)].settled = true;
        candidates_.erase(std::find(candidates_.begin(), candidates_.end(), i));
    }
}

// The head-loss step in the written order, from the flows it started with, for a step that
// met a value it cannot store: logs the lines of the loops before the first such value and
// fails there, with the cause the written order gives.
void Balancer::head_losses_in_order() {
    const float open_closure = static_cast<float>(kOpenPathClosure);
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (!v.settled) {
            float total = 0;
            for (int32_t j = 1; j <= v.count; ++j) {
                const size_t k = v.at(j);
                double h = loss_[k];  // a copy's, taken from its master
                if (master_of_[k] < 0) {
                    h = hazen_williams_loss(factor_[k], length_[k], flow_[k], power_);
                    if (!std::isfinite(h)) checked_double(h, loop_pipe_label(s_, j, i) + " の損失水頭");
                }
                total = single_at(h + total, s_, j, i, "損失水頭の累計");
            }
            if (v.count > 0) closure_[i] = v.open ? open_closure : std::fabs(total);
        }
        if (s_.progress_mode != 0) log_line(run_, balancing_progress_line(s_, i, closure_[i]));
    }
}

// Zero flows become tiny; each closed loop gets the correction -Σh / (1.85 Σ(h/Q)).
void Balancer::corrections() {
    for (const int32_t i : open_) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (v.settled) continue;  // no zero flow is left in it
        double* q = flow_.data() + v.first;
        for (int32_t j = 0; j < v.count; ++j) q[j] = q[j] == 0 ? kTiny : q[j];
    }
    // Every pipe of a closed loop is a divider or a later occurrence of a divider's link (the
    // padding's flow is 1): the zero flows become tiny in these two passes.
    resistances(dividers_.data(), dividers_.size(), loss_.data(), flow_.data(), resistance_.data());
    // A later occurrence has the head loss and flow of its master with the opposite sign, so
    // the same quotient; unless the master's flow was 0 and both became tiny, which turns
    // the sign of the quotient.
    for (size_t x = 0; x < closed_copies_; ++x) {
        const Copy& c = copies_[x];
        if (c.master >= closed_pipes_) continue;  // a master in an open path: divided above
        const size_t k = static_cast<size_t>(c.pipe), m = static_cast<size_t>(c.master);
        if (flow_[k] == 0) flow_[k] = kTiny;
        resistance_[k] = flow_[k] == flow_[m] ? -resistance_[m] : resistance_[m];
    }
    bool beyond = false;
    for (const LaneGroup& g : groups_)
        beyond |= group_sums(wide_, resistance_.data() + g.base, resistance_total_.data() + g.base, g.rows);
    beyond |= loop_corrections();
    if (beyond) [[unlikely]]
        corrections_in_order();  // fails
}

// -Σh / (1.85 Σ(h/Q)) / 1000 of every closed loop from the ends of its running sums, two
// loops at a time where the processor has packed doubles. Returns whether a correction
// cannot be stored.
bool Balancer::loop_corrections() {
    const float tiny = static_cast<float>(kTiny);
    size_t x = 0;
    bool beyond = false;
#if defined(__SSE2__)
    const __m128d factor = _mm_set1_pd(kHazenWilliamsFlowExponent);
    const __m128d thousand = _mm_set1_pd(1000);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(INT64_MAX));
    const __m128d limit = _mm_set1_pd(kSingleOverflow);
    __m128d fits = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (; x + 2 <= closed_ends_.size(); x += 2) {
        const ClosedEnd& a = closed_ends_[x];
        const ClosedEnd& b = closed_ends_[x + 1];
        float sum_a = resistance_total_[a.last], sum_b = resistance_total_[b.last];
        if (sum_a == 0) sum_a = tiny;
        if (sum_b == 0) sum_b = tiny;
        resistance_sum_[a.loop] = sum_a;
        resistance_sum_[b.loop] = sum_b;
        const __m128d head = _mm_xor_pd(_mm_set_pd(loss_total_[b.last], loss_total_[a.last]), sign);
        const __m128d sum = _mm_set_pd(sum_b, sum_a);
        const __m128d correction = _mm_div_pd(_mm_div_pd(head, _mm_mul_pd(factor, sum)), thousand);
        fits = _mm_and_pd(fits, _mm_cmplt_pd(_mm_and_pd(correction, magnitude), limit));
        const __m128 single = _mm_cvtpd_ps(correction);
        _mm_store_ss(&correction_[a.loop], single);
        _mm_store_ss(&correction_[b.loop], _mm_shuffle_ps(single, single, 1));
    }
    beyond = _mm_movemask_pd(fits) != 3;
#endif
    for (; x < closed_ends_.size(); ++x) {
        const ClosedEnd& e = closed_ends_[x];
        float sum = resistance_total_[e.last];
        if (sum == 0) sum = tiny;
        resistance_sum_[e.loop] = sum;
        const double correction = -static_cast<double>(loss_total_[e.last]) / (kHazenWilliamsFlowExponent * sum) / 1000;
        beyond |= beyond_single(correction);
        correction_[e.loop] = static_cast<float>(correction);
    }
    return beyond;
}

// The correction step in the written order, for a step that met a value it cannot store:
// fails at the first such value.
void Balancer::corrections_in_order() {
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (v.open) continue;
        float total = 0;
        for (int32_t j = 1; j <= v.count; ++j) {
            const size_t k = v.at(j);
            const float r = single_at(loss_[k] / flow_[k] / 1000, s_, j, i, "抵抗");
            total = single_at(static_cast<double>(r) + total, s_, j, i, "抵抗の累計");
        }
        float sum = total;
        if (sum == 0) sum = static_cast<float>(kTiny);
        const double correction =
            -static_cast<double>(loss_total_[v.last()]) / (kHazenWilliamsFlowExponent * sum) / 1000;
        to_single(correction, [&] { return "管網 " + std::to_string(i) + " の流量補正値"; });
    }
}

// Closed loops take their correction; a link that stands in a later loop as well takes that
// loop's correction against it (an open path's is 0), and its later occurrence copies the
// updated master.
// The later occurrences in closed loops take the new flows of their masters only after the
// last iteration: within the iterations, the next head-loss step sets them to the same values
// before anything reads them.
void Balancer::update_flows() {
    const float* correction = correction_;  // entry 0 is 0: no later loop
    for (const Corrected& c : corrected_) {
        double& q = flow_[static_cast<size_t>(c.pipe)];
        q = q + static_cast<double>(correction[c.loop]) - static_cast<double>(correction[c.later]);
    }
}

void Balancer::copy_updated_masters() {
    for (size_t x = 0; x < closed_copies_; ++x) {
        const Copy& c = copies_[x];
        flow_[static_cast<size_t>(c.pipe)] = -flow_[static_cast<size_t>(c.master)];
    }
}

// The flows, head losses and running sums go back into the loop-pipe tables.
void Balancer::store_results() {
    CalcState& s = s_;
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const LoopSpan& v = loops_[static_cast<size_t>(i)];
        if (v.count == 0) continue;
        double* flow = loop_column(s.loop_pipe_flow, v.count, i);
        double* loss = loop_column(s.loop_pipe_head_loss, v.count, i);
        float* loss_total = loop_column(s.loop_pipe_loss_total, v.count, i);
        float* resistance = loop_column(s.loop_pipe_resistance, v.count, i);
        float* resistance_total = loop_column(s.loop_pipe_resistance_total, v.count, i);
        for (int32_t j = 1; j <= v.count; ++j) {
            const size_t k = v.at(j);
            flow[j] = flow_[k];
            loss[j] = loss_[k];
            loss_total[j] = loss_total_[k];
            resistance[j] = resistance_[k];
            resistance_total[j] = resistance_total_[k];
        }
    }
}

}  // namespace

void zef_balance_loops(Run& run, const LoopPipeIndex& index, bool wide_vectors) {
    RoutineScope scope(run, Step::BalanceLoops);
    Balancer balancer(run, index, wide_vectors);
    balancer.set_up();
    balancer.run_iterations();
    balancer.store_results();
}

}  // namespace zef
