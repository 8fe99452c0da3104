// The loop balancing as it was before its flat, batched form: one loop pipe after the other
// in loop order. Kept as the reference that the balancing must match bit for bit.
//
// The duplication here is on purpose. Everything that decides a value, a text or a failure of
// the balancing (the Hazen-Williams factor, the master and later occurrences of a shared link,
// the checks of a pipe's data, the Single stores and their causes, the progress line) has its
// own copy in this file, written from the rules rather than taken from the production helpers:
// a fault in one of those helpers then shows as a difference instead of being repeated on both
// sides. Only the plumbing is shared: the state, the tables, number_text, count_of, log_line,
// fail_run and RoutineScope.
#include "reference_balancing.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "state/numeric.h"

namespace zef::reference {

namespace {

// "管網 i の管路 j（start → end）", the node names left out where the tables lack them.
std::string name_at(const Table2<std::string>& t, int32_t j, int32_t i) {
    if (!t.created() || j < 0 || j > t.upper1() || i < 0 || i > t.upper2()) return {};
    return t(j, i);
}
std::string pipe_label(const CalcState& s, int32_t j, int32_t i) {
    std::string text = "管網 " + std::to_string(i) + " の管路 " + std::to_string(j);
    const std::string from = name_at(s.loop_pipe_from, j, i);
    const std::string to = name_at(s.loop_pipe_to, j, i);
    if (!from.empty() || !to.empty()) text += "（" + from + " → " + to + "）";
    return text;
}

// The cause of a value that has no Single (or no finite Double) to be stored as.
[[noreturn]] void fail_value(double v, const std::string& what, const char* target) {
    std::string cause = "数値 ";
    if (std::isnan(v)) cause += "NaN";
    else if (std::isinf(v)) cause += v > 0 ? "+∞" : "-∞";
    else {
        char buf[64];
        cause.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
    }
    cause += std::string(" が") + target + "の範囲を超えています";
    if (!what.empty()) cause += " (" + what + ")";
    throw RunFailure(cause);
}

// A Single store: the float the double rounds to, unless that is infinite (from FLT_MAX plus
// half its last unit on, where the tie goes to infinity) or the double is NaN.
float single(double v, const std::string& what) {
    if (!(std::fabs(v) < 0x1.ffffffp127)) [[unlikely]]
        fail_value(v, what, "単精度");
    return static_cast<float>(v);
}
float single_at(double v, const CalcState& s, int32_t j, int32_t i, const char* what) {
    if (!(std::fabs(v) < 0x1.ffffffp127)) [[unlikely]]
        single(v, pipe_label(s, j, i) + " の" + what);
    return static_cast<float>(v);
}

// 10.666 x C^-1.85 x D^-4.87, evaluated left to right.
double hazen_williams_factor(float c, float d) {
    return 10.666 * std::pow(static_cast<double>(c), -1.85) * std::pow(static_cast<double>(d), -4.87);
}

// A diameter or C value that is not positive, or a negative length, has no head loss.
void check_pipe_data(Run& run, int32_t j, int32_t i) {
    const CalcState& s = run.st;
    const float d = s.loop_pipe_diameter(j, i);
    const float c = s.loop_pipe_c_value(j, i);
    const float len = s.loop_pipe_length(j, i);
    const std::string pipe = pipe_label(s, j, i) + " の";
    if (!(d > 0))
        fail_run(run, pipe + "口径 " + number_text(static_cast<float>(static_cast<double>(d) * 1000)) +
                          " mm が正の値ではありません");
    if (!(c > 0)) fail_run(run, pipe + "Ｃ値 " + number_text(c) + " が正の値ではありません");
    if (!(len >= 0)) fail_run(run, pipe + "延長 " + number_text(len) + " m が負の値です");
}

std::string progress_line(const CalcState& s, int32_t i, float closure) {
    return "修正回数  = " + number_text(s.correction_count) + "  管網番号 = " + number_text(s.loop_number(i)) +
           "  計算精度  (Σh) = ｜" + number_text(closure) + "｜";
}

// Column i of a table, after checking that positions 0..count of loop i exist.
template <class T>
T* column(Table2<T>& t, int32_t count, int32_t i) {
    (void)t(count, i);
    return t.column(i);
}

// A loop pipe (j, i); loop 0 means none.
struct PipeRef {
    int32_t pipe = 0;
    int32_t loop = 0;
};

// The occurrences of the link of (j, i) by a scan of the loop table in order: the first in a
// loop before i (the master) and the first in a loop after i. Two pipes are the same link when
// their link numbers are equal.
PipeRef first_occurrence(const CalcState& s, float link, int32_t from_loop, int32_t to_loop) {
    for (int32_t i = from_loop; i <= to_loop; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j)
            if (s.loop_pipe_link(j, i) == link) return {j, i};
    }
    return {};
}

// Correction iterations allowed in one balancing before the loop table is taken as divergent.
constexpr int kIterationLimit = 10000;  // the limit of the balancing it is compared with

// Closure error given to an open path: it never holds back convergence.
constexpr double kOpenPathClosure = 0.00009;

// Stand-in for a zero flow or a zero resistance sum, so that the divisions stay defined.
constexpr double kTiny = 1E-15;

// What one loop pipe needs in every iteration, fixed for the whole call.
struct PipeTerm {
    double factor;  // 10.666 x C^-1.85 x D^-4.87
    double length;
    int32_t master_loop;  // earlier occurrence of the same link; 0 = none
    int32_t master_pipe;
    int32_t later_loop;  // loop of the first later occurrence; 0 = none
    // The last flow whose head loss was computed, and that head loss: a pipe whose flow has
    // not changed (every pipe of an open path) needs no new power term.
    double last_flow;
    double last_loss;
    bool has_last;
};

// The columns of one loop in the tables the iterations touch; positions 0..count.
struct LoopView {
    double* flow;
    double* loss;
    float* loss_total;
    float* resistance;
    float* resistance_total;
    int32_t count;
    bool open;
    // An open path none of whose links stands in an earlier loop keeps its flows once the
    // zero flows have become tiny: from the pass in which all its head losses came out
    // unchanged, every later pass would write the same values, so it is skipped.
    bool copies_master;
    bool settled;
    PipeTerm* pipe;  // pipe[j] for j = 1..count
};

class Balancer {
public:
    explicit Balancer(Run& run) : run_(run), s_(run.st) {}

    void set_up();
    void run_iterations();

private:
    void iterate();
    void head_losses();
    void corrections();
    void update_flows();

    Run& run_;
    CalcState& s_;
    int32_t loop_count_ = 0;
    std::vector<LoopView> loops_;  // [1..loop_count]
    std::vector<PipeTerm> pipes_;  // loop by loop; entry 0 of each loop's run is position 0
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
    if (loop_count_ == 0) return;

    std::vector<int32_t> counts(static_cast<size_t>(loop_count_) + 1, 0);
    size_t total = 0;
    for (int32_t i = 1; i <= loop_count_; ++i) {
        counts[static_cast<size_t>(i)] = count_of(s.loop_pipe_count(i));
        total += static_cast<size_t>(counts[static_cast<size_t>(i)]) + 1;
    }
    pipes_.assign(total, PipeTerm{});
    loops_.assign(static_cast<size_t>(loop_count_) + 1, LoopView{});
    size_t first = 0;
    for (int32_t i = 1; i <= loop_count_; ++i) {
        const int32_t n = counts[static_cast<size_t>(i)];
        LoopView& v = loops_[static_cast<size_t>(i)];
        v.count = n;
        v.open = s.loop_open(i) != 0;
        v.flow = column(s.loop_pipe_flow, n, i);
        v.loss = column(s.loop_pipe_head_loss, n, i);
        v.loss_total = column(s.loop_pipe_loss_total, n, i);
        v.resistance = column(s.loop_pipe_resistance, n, i);
        v.resistance_total = column(s.loop_pipe_resistance_total, n, i);
        v.pipe = &pipes_[first];
        // A closed loop without pipes keeps its closure error of 10 and could never settle.
        if (n <= 0 && !v.open)
            fail_run(run_,
                     "管網 " + std::to_string(i) + " に管路がありません（節点名が 1 つだけの管網は計算できません）");
        for (int32_t j = 1; j <= n; ++j) {
            check_pipe_data(run_, j, i);
            PipeTerm& t = pipes_[first + static_cast<size_t>(j)];
            t.factor = hazen_williams_factor(s.loop_pipe_c_value(j, i), s.loop_pipe_diameter(j, i));
            t.length = s.loop_pipe_length(j, i);
            const float link = s.loop_pipe_link(j, i);
            const PipeRef master = first_occurrence(s, link, 1, i - 1);
            t.master_loop = master.loop;
            t.master_pipe = master.pipe;
            t.later_loop = first_occurrence(s, link, i + 1, loop_count_).loop;
            if (master.loop != 0) v.copies_master = true;
        }
        first += static_cast<size_t>(n) + 1;
    }
    closure_ = s.loop_closure_error.data();
    resistance_sum_ = s.loop_resistance_sum.data();
    correction_ = s.loop_flow_correction.data();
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
}

void Balancer::iterate() {
    s_.correction_count = single(static_cast<double>(s_.correction_count) + 1, "");
    head_losses();
    corrections();
    update_flows();
}

// Head loss of every pipe from its flow; the later occurrence of a shared link takes its
// master's flow and head loss with the opposite sign.
void Balancer::head_losses() {
    const float open_closure = static_cast<float>(kOpenPathClosure);
    for (int32_t i = 1; i <= loop_count_; ++i) {
        LoopView& v = loops_[static_cast<size_t>(i)];
        if (v.settled) {
            if (s_.progress_mode != 0) log_line(run_, progress_line(s_, i, closure_[i]));
            continue;
        }
        float total = v.loss_total[0];
        bool unchanged = true;
        for (int32_t j = 1; j <= v.count; ++j) {
            PipeTerm& t = v.pipe[j];
            double h;
            if (t.master_loop != 0) {
                const LoopView& m = loops_[static_cast<size_t>(t.master_loop)];
                h = -m.loss[t.master_pipe];
                v.flow[j] = -m.flow[t.master_pipe];
            } else if (t.has_last && v.flow[j] == t.last_flow) {
                h = t.last_loss;
            } else {
                unchanged = false;
                const double q = v.flow[j];
                h = t.factor * std::pow(std::fabs(q), 1.85) * t.length;
                if (q < 0) h = -h;
                if (!std::isfinite(h)) [[unlikely]]
                    fail_value(h, pipe_label(s_, j, i) + " の損失水頭", "倍精度");
                t.last_flow = q;
                t.last_loss = h;
                t.has_last = true;
            }
            v.loss[j] = h;
            total = single_at(h + total, s_, j, i, "損失水頭の累計");
            v.loss_total[j] = total;
        }
        if (v.count > 0) closure_[i] = v.open ? open_closure : std::fabs(total);
        if (v.open && !v.copies_master && unchanged) v.settled = true;
        if (s_.progress_mode != 0) log_line(run_, progress_line(s_, i, closure_[i]));
    }
}

// Zero flows become tiny; each closed loop gets the correction -Σh / (1.85 Σ(h/Q)).
void Balancer::corrections() {
    for (int32_t i = 1; i <= loop_count_; ++i) {
        LoopView& v = loops_[static_cast<size_t>(i)];
        if (v.settled) continue;  // no zero flow is left in it
        float total = v.resistance_total[0];
        for (int32_t j = 1; j <= v.count; ++j) {
            if (v.flow[j] == 0) v.flow[j] = kTiny;
            if (v.open) continue;
            const float r = single_at(v.loss[j] / v.flow[j] / 1000, s_, j, i, "抵抗");
            v.resistance[j] = r;
            total = single_at(static_cast<double>(r) + total, s_, j, i, "抵抗の累計");
            v.resistance_total[j] = total;
        }
        if (v.open || v.count == 0) continue;
        float sum = total;
        if (sum == 0) sum = static_cast<float>(kTiny);
        resistance_sum_[i] = sum;
        const double correction = -static_cast<double>(v.loss_total[v.count]) / (1.85 * sum) / 1000;
        if (!(std::fabs(correction) < 0x1.ffffffp127)) [[unlikely]]
            single(correction, "管網 " + std::to_string(i) + " の流量補正値");  // fails
        correction_[i] = static_cast<float>(correction);
    }
}

// Closed loops take their correction; a link that stands in a later loop as well takes that
// loop's correction against it, and its later occurrence copies the updated master.
void Balancer::update_flows() {
    for (int32_t i = 1; i <= loop_count_; ++i) {
        LoopView& v = loops_[static_cast<size_t>(i)];
        if (v.open) continue;
        const double own = correction_[i];
        for (int32_t j = 1; j <= v.count; ++j) {
            const PipeTerm& t = v.pipe[j];
            if (t.master_loop != 0) v.flow[j] = -loops_[static_cast<size_t>(t.master_loop)].flow[t.master_pipe];
            else if (t.later_loop != 0) v.flow[j] = v.flow[j] + own - static_cast<double>(correction_[t.later_loop]);
            else v.flow[j] = v.flow[j] + own;
        }
    }
}

}  // namespace

void balance_loops_as_before(Run& run) {
    RoutineScope scope(run, Step::BalanceLoops);
    Balancer balancer(run);
    balancer.set_up();
    balancer.run_iterations();
}

}  // namespace zef::reference
