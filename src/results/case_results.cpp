/*
 * Copies one case's results out of the calculation state into a CaseResults value.
 * collect_case_results builds every node, every loop pipe with its two ends, and each link's loop
 * pipes from the LoopPipeIndex. add_pipe_velocities then fills the velocity and gradient of pipes
 * already collected, so it must run after collect_case_results. Effective and static heads are not
 * stored; they are derived from the stored levels and grounds when asked for.
 */
#include "results/case_results.h"

#include <algorithm>
#include <vector>

#include "context/run.h"
#include "network/loop_pipe_index.h"
#include "network/network_model.h"
#include "state/numeric.h"

namespace zef {

namespace {

// The entry of a table the case may not have (the demand tables of given flows, the control
// values without pressure-control nodes): 0 where it is not there.
template <class T>
auto held(const Table1<T>& t, int32_t k) {
    // A table that was never created reads as a value-initialised T, so a missing table gives 0 or
    // an empty string.
    return t.created() ? t(k) : T{};
}
template <class T>
auto held(const Table2<T>& t, int32_t j, int32_t i) {
    return t.created() ? t(j, i) : T{};
}

NodeResult node_of(const CalcState& s, const LoopPipeIndex& index, int32_t k) {
    NodeResult n;
    n.name = s.node_label(k);
    n.ground = held(s.ground_height, k);
    n.demand = held(s.node_demand, k);
    n.supply = {held(s.node_area, k),
                held(s.node_soil, k),
                held(s.node_day, k),
                held(s.node_puddling_flow, k),
                held(s.node_management_flow, k),
                held(s.node_normal_flow, k),
                held(s.node_misc_flow, k)};
    // The source's row comes from the start of the first loop's first pipe.
    if (k == 1 && s.loop_count >= 1 && s.loop_pipe_count(1) >= 1 && s.loop_pipe_from(1, 1) == n.name) {
        // Node 1 takes its row from the first loop's first pipe only when that pipe starts at its
        // label. Its effective head uses the node's ground height, and its static head uses the
        // pipe start's ground height.
        n.has_row = true;
        n.grade = s.pipe_start_grade(1, 1);
        n.row_ground = s.ground_height(1);
        n.static_level = s.pipe_start_static_head(1, 1);
        n.static_ground = s.pipe_start_ground_height(1, 1);
        return n;
    }
    // Any other node takes the first pipe ending at its label. When none exists, has_row stays
    // false and the row values stay 0.
    const LoopPipeRef p = index.first_pipe_ending_at(n.name);
    if (!p.found()) return n;
    n.has_row = true;
    n.grade = s.pipe_end_grade(p.pipe, p.loop);
    n.row_ground = s.pipe_end_ground_height(p.pipe, p.loop);
    n.static_level = s.pipe_end_static_head(p.pipe, p.loop);
    // A row taken from a pipe end uses that end's ground for both the effective and the static
    // head.
    n.static_ground = n.row_ground;
    return n;
}

PipeResult pipe_of(const CalcState& s, int32_t j, int32_t i) {
    PipeResult p;
    p.loop = i;
    p.position = j;
    p.from = s.loop_pipe_from(j, i);
    p.to = s.loop_pipe_to(j, i);
    // The pipe counts as reversed only when the flag is exactly 1.
    p.reversed = s.loop_pipe_reversed(j, i) == 1;
    p.link = s.loop_pipe_link(j, i);
    p.type_name = s.loop_pipe_type_name(j, i);
    p.diameter = s.loop_pipe_diameter(j, i);
    p.length = s.loop_pipe_length(j, i);
    p.c_value = s.loop_pipe_c_value(j, i);
    p.flow = s.loop_pipe_flow(j, i);
    p.head_loss = s.loop_pipe_head_loss(j, i);
    p.start = {s.pipe_start_grade(j, i), s.pipe_start_ground_height(j, i), s.pipe_start_static_head(j, i),
               s.pipe_start_loss_total(j, i)};
    p.end = {s.pipe_end_grade(j, i), s.pipe_end_ground_height(j, i), s.pipe_end_static_head(j, i),
             s.pipe_end_loss_total(j, i)};
    // A closed loop ends on the grade with which it began.
    const bool closes_loop = s.loop_open(i) == 0 && j == count_of(s.loop_pipe_count(i));
    // For example, in a closed loop of 4 pipes, position 4 shows position 1's start grade in place
    // of its own end grade.
    p.grade_after = closes_loop ? s.pipe_start_grade(1, i) : p.end.grade;
    p.control_mark = s.loop_pipe_control_mark(j, i) == 1;
    p.start_control_value = held(s.pipe_start_control_value, j, i);
    p.end_control_value = held(s.pipe_end_control_value, j, i);
    p.control_head_change = s.pipe_control_head_change(j, i);
    // This starts as the unsigned control head change; mark_pressure_devices later replaces it
    // with the signed value.
    p.head_change = p.control_head_change;
    return p;
}

}  // namespace

float head_above_ground(float level, float ground, const char* what) {
    // The difference is taken in double and then checked into a Single under the label `what`.
    return to_single(static_cast<double>(level) - static_cast<double>(ground), what);
}

float NodeResult::effective() const { return head_above_ground(grade, row_ground, "有効水頭"); }

float NodeResult::static_head() const { return head_above_ground(static_level, static_ground, "静水圧"); }

CaseResults collect_case_results(const Run& run, const LoopPipeIndex& index) {
    const CalcState& s = run.st;
    CaseResults r;
    r.period = s.current_case;
    // The period name is empty when the period table is absent.
    r.period_name = held(s.period_name, s.current_case);
    r.final_pass = s.final_pass != 0;
    const int32_t nodes = count_of(s.node_count);
    r.nodes.reserve(static_cast<size_t>(std::max(nodes, 0)));
    for (int32_t k = 1; k <= nodes; ++k) r.nodes.push_back(node_of(s, index, k));
    // The loops are sized first so that loop i can be filled in place at index i - 1.
    r.loops.resize(static_cast<size_t>(std::max(s.loop_count, 0)));
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        LoopResult& loop = r.loops[static_cast<size_t>(i - 1)];
        loop.number = s.loop_number(i);
        loop.open = s.loop_open(i) != 0;
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) loop.pipes.push_back(pipe_of(s, j, i));
    }
    const int32_t links = count_of(s.link_count);
    r.links.resize(static_cast<size_t>(std::max(links, 0)));
    // Link k's places come in the index's order, and the first of them is the pipe that
    // pipe_of_link returns.
    for (int32_t k = 1; k <= links; ++k)
        for (const LoopPipeRef& p : index.pipes_of_link(static_cast<float>(k)))
            r.links[static_cast<size_t>(k - 1)].push_back({p.loop, p.pipe});
    return r;
}

void add_pipe_velocities(const Run& run, CaseResults& results) {
    const CalcState& s = run.st;
    for (LoopResult& loop : results.loops)
        for (PipeResult& p : loop.pipes) {
            // Each pipe is looked up again by its stored position and loop.
            p.velocity = s.loop_pipe_velocity(p.position, p.loop);
            p.gradient = s.loop_pipe_hydraulic_gradient(p.position, p.loop);
        }
}

}  // namespace zef
