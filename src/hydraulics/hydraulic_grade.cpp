#include "hydraulics/hydraulic_grade.h"

#include <cmath>

#include "context/run.h"
#include "hydraulics/head_support.h"
#include "network/loop_pipe_index.h"

namespace zef {

namespace {
// Rounds half up to the millimetre (floor also below zero).
double round_mm(double x) { return std::floor(x * 1000 + 0.5) / 1000; }

// The loop-pipe tables of the hydraulic grade and the walks over them. Walk 1 gives the losses
// and grades without devices; with pressure-control nodes the head changes follow, walk 2 the
// grades through them and walk 3 the final losses.
class GradeWalks {
public:
    GradeWalks(CalcState& s, const LoopPipeIndex& index)
        : s_(s), count_(loop_pipe_counts(s)), connection_(count_.size()), low_(s.low_water_level) {
        // The pipe of an earlier loop that each loop's first node ends (its connection), if any.
        for (int32_t i = 1; i <= s_.loop_count; ++i)
            if (pipes_of(i) >= 1)
                connection_[static_cast<size_t>(i)] = index.earlier_pipe_ending_at(s_.loop_pipe_from(1, i), i);
    }

    // Walk 1: losses from the rounded head losses, grades below the low water level.
    void walk_plain_losses() {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            for (int32_t j = 1; j <= pipes_of(i); ++j) {
                if (connected(j, i)) {
                    continue_loss(i);
                } else {
                    S(j, i) = E(j - 1, i);
                    store_single(E, j, i, static_cast<double>(S(j, i)) + round_mm(h(j, i)));
                }
                store_single(GS, j, i, low_ - S(j, i));
                store_single(GE, j, i, low_ - E(j, i));
            }
        }
    }

    // Head change at the marked pipes of open paths: from the walk-1 end grade to the set value.
    void set_open_path_head_changes(const NameIndex& controls) {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            if (!is_open(i)) continue;
            for (int32_t j = 1; j <= pipes_of(i); ++j)
                if (!reversed(j, i) && marked(j, i) && controls.contains(s_.loop_pipe_to(j, i)))
                    store_single(K, j, i,
                                 std::fabs(GE(j, i) - std::fabs(static_cast<double>(s_.pipe_end_control_value(j, i)))));
        }
    }

    // One head change for all closed loops, from the first marked forward pipe of a closed loop
    // and the first nonzero pressure change of the list.
    void set_closed_loop_head_change() {
        int32_t first_change = 0;
        for (int32_t m = 1; m <= s_.pressure_node_count && first_change == 0; ++m)
            if (s_.pressure_change(m) != 0) first_change = m;
        if (const LoopPipeRef p = first_forward_marked_closed(); first_change != 0 && p.found()) {
            const double change = s_.pressure_change(first_change);
            const double end_grade = GE(p.pipe, p.loop);
            s_.closed_loop_control_head = to_single(change < 0 ? end_grade + change : change - end_grade,
                                                    "閉管網の加減圧の水頭（" + loop_pipe_text(p.pipe, p.loop) + "）");
        }
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            if (is_open(i)) continue;
            for (int32_t j = 1; j <= pipes_of(i); ++j)
                if (marked(j, i)) K(j, i) = s_.closed_loop_control_head;
        }
    }

    // Walk 2: grades through the pressure-control nodes. At the first pipe of a loop that
    // meets no earlier loop the grade before the pipe is the low water level of the source.
    void walk_controlled_grades(const NameIndex& controls) {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            for (int32_t j = 1; j <= pipes_of(i); ++j) {
                if (connected(j, i)) {
                    const LoopPipeRef c = connection_[static_cast<size_t>(i)];
                    GS(1, i) = GE(c.pipe, c.loop);
                    store_single(GE, 1, i, static_cast<double>(GS(1, i)) - h(1, i));
                    continue_loss(i);
                    continue;
                }
                const double prev = j == 1 ? low_ : static_cast<double>(GE(j - 1, i));
                // A first pipe without a device keeps its walk-1 grades.
                if (!pass_device(controls, j, i, prev) && j != 1) {
                    store_single(GS, j, i, prev);
                    store_single(GE, j, i, static_cast<double>(GS(j, i)) - h(j, i));
                }
                losses(j, i, !is_open(i));
            }
        }
    }

    // Head change of every marked pipe from its grades, to the millimetre.
    void round_head_changes() {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            for (int32_t j = 1; j <= pipes_of(i); ++j) {
                K(j, i) = 0;
                if (marked(j, i)) store_single(K, j, i, round_mm(std::fabs(static_cast<double>(GS(j, i)) - GE(j, i))));
            }
        }
    }

    // Walk 3: final losses with those head changes.
    void walk_final_losses() {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            for (int32_t j = 1; j <= pipes_of(i); ++j) {
                if (connected(j, i)) continue_loss(i);
                else losses(j, i, true);
            }
        }
    }

private:
    int32_t pipes_of(int32_t i) const { return count_[static_cast<size_t>(i)]; }
    bool connected(int32_t j, int32_t i) const { return j == 1 && connection_[static_cast<size_t>(i)].found(); }
    bool is_open(int32_t i) const { return s_.loop_open(i) == 1; }
    bool marked(int32_t j, int32_t i) const { return s_.loop_pipe_control_mark(j, i) == 1; }
    bool reversed(int32_t j, int32_t i) const { return s_.loop_pipe_reversed(j, i) == 1; }

    // The first pipe of a connected loop carries on the loss of the pipe it meets.
    void continue_loss(int32_t i) {
        const LoopPipeRef c = connection_[static_cast<size_t>(i)];
        S(1, i) = E(c.pipe, c.loop);
        store_single(E, 1, i, static_cast<double>(S(1, i)) + h(1, i));
    }

    LoopPipeRef first_forward_marked_closed() const {
        for (int32_t i = 1; i <= s_.loop_count; ++i) {
            if (is_open(i)) continue;
            for (int32_t j = 1; j <= pipes_of(i); ++j)
                if (!reversed(j, i) && marked(j, i)) return {j, i};
        }
        return {};
    }

    // The grades of a marked pipe through the first device with a nonzero pressure change at
    // its downstream node, starting from the grade `prev` before it; false when there is none.
    bool pass_device(const NameIndex& controls, int32_t j, int32_t i, double prev) {
        if (!marked(j, i)) return false;
        const bool rev = reversed(j, i);
        for (int32_t m : controls.all(downstream_node(s_, j, i))) {
            const float change = s_.pressure_change(m);
            if (change == 0) continue;
            store_single(GS, j, i, prev);
            const double k = K(j, i);
            if (!rev) store_single(GE, j, i, change > 0 ? GE(j, i) + k : GE(j, i) - k);
            else store_single(GE, j, i, change > 0 ? GS(j, i) - k : GS(j, i) + k);
            return true;
        }
        return false;
    }

    // Start and end loss of a pipe that is not the first of a connected loop. A valve at the
    // end adds its head change to the loss, a pump restarts it from 0. Without `valve_rows`
    // (walk 2 on an open path) valves are passed like plain pipes.
    void losses(int32_t j, int32_t i, bool valve_rows) {
        const bool mark = marked(j, i);
        const bool rev = reversed(j, i);
        const float end_value = s_.pipe_end_control_value(j, i);
        const float start_value = s_.pipe_start_control_value(j, i);
        if (valve_rows && mark && !rev && end_value < 0) {
            S(j, i) = E(j - 1, i);
            store_single(E, j, i, static_cast<double>(S(j, i)) + K(j, i));
        } else if (valve_rows && mark && rev && start_value < 0) {
            store_single(S, j, i, static_cast<double>(E(j - 1, i)) - K(j, i));
        } else if (mark && !rev && end_value > 0) {
            S(j, i) = 0;
            store_single(E, j, i, h(j, i));
        } else if (mark && rev && start_value > 0) {
            S(j, i) = 0;
        } else {
            S(j, i) = E(j - 1, i);
            store_single(E, j, i, static_cast<double>(S(j, i)) + round_mm(h(j, i)));
        }
    }

    CalcState& s_;
    const std::vector<int32_t> count_;
    std::vector<LoopPipeRef> connection_;
    const double low_;
    // Loss totals and grades at the start and end of each loop pipe, head changes, head losses.
    Table2<float>& S = s_.pipe_start_loss_total;
    Table2<float>& E = s_.pipe_end_loss_total;
    Table2<float>& GS = s_.pipe_start_grade;
    Table2<float>& GE = s_.pipe_end_grade;
    Table2<float>& K = s_.pipe_control_head_change;
    const Table2<double>& h = s_.loop_pipe_head_loss;
};
}  // namespace

// Accumulated head loss from the source and hydraulic grade at both ends of every loop pipe,
// with the head changes of the pressure-control nodes.
void compute_hydraulic_grade(Run& run, const LoopPipeIndex& index) {
    RoutineScope scope(run, Step::HydraulicGrade);
    GradeWalks walks(run.st, index);
    walks.walk_plain_losses();
    if (run.st.pressure_node_count <= 0) return;
    const NameIndex controls(run.st.pressure_node_name, run.st.pressure_node_count);
    walks.set_open_path_head_changes(controls);
    walks.set_closed_loop_head_change();
    walks.walk_controlled_grades(controls);
    walks.round_head_changes();
    walks.walk_final_losses();
}

}  // namespace zef
