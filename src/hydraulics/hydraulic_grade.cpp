#include "hydraulics/hydraulic_grade.h"

#include <cmath>

#include "context/run.h"
#include "hydraulics/head_support.h"
#include "network/loop_pipe_index.h"

namespace zef {

namespace {
// Rounds half up to the millimetre (floor also below zero).
double round_mm(double x) { return std::floor(x * 1000 + 0.5) / 1000; }
}  // namespace

// Accumulated head loss from the source and hydraulic grade at both ends of every loop pipe,
// with the head changes of the pressure-control nodes.
void compute_hydraulic_grade(Run& run, const LoopPipeIndex& index) {
    RoutineScope scope(run, "compute_hydraulic_grade");
    CalcState& s = run.st;
    const std::vector<int32_t> count = loop_pipe_counts(s);
    auto pipes_of = [&](int32_t i) { return count[static_cast<size_t>(i)]; };
    auto& S = s.pipe_start_loss_total;
    auto& E = s.pipe_end_loss_total;
    auto& GS = s.pipe_start_grade;
    auto& GE = s.pipe_end_grade;
    auto& K = s.pipe_control_head_change;
    const auto& h = s.loop_pipe_head_loss;
    const double low = s.low_water_level;

    // The pipe of an earlier loop that each loop's first node ends (its connection), if any.
    std::vector<LoopPipeRef> connection(count.size());
    for (int32_t i = 1; i <= s.loop_count; ++i)
        if (pipes_of(i) >= 1)
            connection[static_cast<size_t>(i)] = index.earlier_pipe_ending_at(s.loop_pipe_from(1, i), i);
    auto connected = [&](int32_t j, int32_t i) { return j == 1 && connection[static_cast<size_t>(i)].found(); };
    // The first pipe of a connected loop carries on the loss of the pipe it meets.
    auto continue_loss = [&](int32_t i) {
        const LoopPipeRef c = connection[static_cast<size_t>(i)];
        S(1, i) = E(c.pipe, c.loop);
        store_single(E, 1, i, static_cast<double>(S(1, i)) + h(1, i));
    };

    // Walk 1: losses from the rounded head losses, grades below the low water level.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            if (connected(j, i)) {
                continue_loss(i);
            } else {
                S(j, i) = E(j - 1, i);
                store_single(E, j, i, static_cast<double>(S(j, i)) + round_mm(h(j, i)));
            }
            store_single(GS, j, i, low - S(j, i));
            store_single(GE, j, i, low - E(j, i));
        }
    }
    if (s.pressure_node_count <= 0) return;

    const NameIndex controls(s.pressure_node_name, s.pressure_node_count);
    auto is_open = [&](int32_t i) { return s.loop_open(i) == 1; };
    auto marked = [&](int32_t j, int32_t i) { return s.loop_pipe_control_mark(j, i) == 1; };
    auto reversed = [&](int32_t j, int32_t i) { return s.loop_pipe_reversed(j, i) == 1; };

    // Head change at the marked pipes of open paths: from the walk-1 end grade to the set value.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        if (!is_open(i)) continue;
        for (int32_t j = 1; j <= pipes_of(i); ++j)
            if (!reversed(j, i) && marked(j, i) && controls.contains(s.loop_pipe_to(j, i)))
                store_single(K, j, i,
                             std::fabs(GE(j, i) - std::fabs(static_cast<double>(s.pipe_end_control_value(j, i)))));
    }

    // One head change for all closed loops, from the first marked forward pipe of a closed loop
    // and the first nonzero pressure change of the list.
    auto first_forward_marked_closed = [&]() -> LoopPipeRef {
        for (int32_t i = 1; i <= s.loop_count; ++i) {
            if (is_open(i)) continue;
            for (int32_t j = 1; j <= pipes_of(i); ++j)
                if (!reversed(j, i) && marked(j, i)) return {j, i};
        }
        return {};
    };
    int32_t first_change = 0;
    for (int32_t m = 1; m <= s.pressure_node_count && first_change == 0; ++m)
        if (s.pressure_change(m) != 0) first_change = m;
    if (const LoopPipeRef p = first_forward_marked_closed(); first_change != 0 && p.found()) {
        const double change = s.pressure_change(first_change);
        const double end_grade = GE(p.pipe, p.loop);
        s.closed_loop_control_head = to_single(change < 0 ? end_grade + change : change - end_grade,
                                               "closed_loop_control_head, " + loop_pipe_text(p.pipe, p.loop));
    }
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        if (is_open(i)) continue;
        for (int32_t j = 1; j <= pipes_of(i); ++j)
            if (marked(j, i)) K(j, i) = s.closed_loop_control_head;
    }

    // Start and end loss of a pipe that is not the first of a connected loop. A valve at the
    // end adds its head change to the loss, a pump restarts it from 0. Without `valve_rows`
    // (walk 2 on an open path) valves are passed like plain pipes.
    auto losses = [&](int32_t j, int32_t i, bool valve_rows) {
        const bool mark = marked(j, i);
        const bool rev = reversed(j, i);
        const float end_value = s.pipe_end_control_value(j, i);
        const float start_value = s.pipe_start_control_value(j, i);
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
    };

    // Walk 2: grades through the pressure-control nodes. At the first pipe of a loop that
    // meets no earlier loop the grade before the pipe is the low water level of the source.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            if (connected(j, i)) {
                const LoopPipeRef c = connection[static_cast<size_t>(i)];
                GS(1, i) = GE(c.pipe, c.loop);
                store_single(GE, 1, i, static_cast<double>(GS(1, i)) - h(1, i));
                continue_loss(i);
                continue;
            }
            const double prev = j == 1 ? low : static_cast<double>(GE(j - 1, i));
            bool controlled = false;
            if (marked(j, i)) {
                const bool rev = reversed(j, i);
                for (int32_t m : controls.all(downstream_node(s, j, i))) {
                    const float change = s.pressure_change(m);
                    if (change == 0) continue;
                    store_single(GS, j, i, prev);
                    const double k = K(j, i);
                    if (!rev) store_single(GE, j, i, change > 0 ? GE(j, i) + k : GE(j, i) - k);
                    else store_single(GE, j, i, change > 0 ? GS(j, i) - k : GS(j, i) + k);
                    controlled = true;
                    break;
                }
            }
            // A first pipe without a device keeps its walk-1 grades.
            if (!controlled && j != 1) {
                store_single(GS, j, i, prev);
                store_single(GE, j, i, static_cast<double>(GS(j, i)) - h(j, i));
            }
            losses(j, i, !is_open(i));
        }
    }

    // Head change of every marked pipe from its grades, to the millimetre.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            K(j, i) = 0;
            if (marked(j, i)) store_single(K, j, i, round_mm(std::fabs(static_cast<double>(GS(j, i)) - GE(j, i))));
        }
    }

    // Walk 3: final losses with those head changes.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            if (connected(j, i)) continue_loss(i);
            else losses(j, i, true);
        }
    }
}

}  // namespace zef
