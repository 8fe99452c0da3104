#include "hydraulics/pipe_end_data.h"

#include "context/run.h"
#include "hydraulics/head_support.h"
#include "network/loop_pipe_index.h"

namespace zef {

// Marks every loop pipe whose link leads to a pressure-control node.
void mark_control_pipes(Run& run) {
    RoutineScope scope(run, Step::MarkControlPipes);
    CalcState& s = run.st;
    const NameIndex controls(s.pressure_node_name, s.pressure_node_count);
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j)
            if (controls.contains(downstream_node(s, j, i))) s.loop_pipe_control_mark(j, i) = 1;
    }
}

// Creates the head tables of the case, copies the ground heights to the pipe ends and places
// the pressure changes of the pressure-control nodes at the pipe ends.
void collect_pipe_end_data(Run& run, const LoopPipeIndex& index, float& closed_loop_pressure_change) {
    RoutineScope scope(run, Step::PipeEndData);
    CalcState& s = run.st;
    const int32_t pipes = count_of(s.max_loop_pipe_count);
    const int32_t loops = s.loop_count;
    for (Table2<float>* t : {&s.pipe_start_ground_height, &s.pipe_end_ground_height, &s.pipe_start_grade,
                             &s.pipe_end_grade, &s.pipe_start_loss_total, &s.pipe_end_loss_total,
                             &s.pipe_control_head_change, &s.pipe_start_static_head, &s.pipe_end_static_head})
        t->create(pipes, loops);

    const std::vector<int32_t> count = loop_pipe_counts(s);
    auto pipes_of = [&](int32_t i) { return count[static_cast<size_t>(i)]; };

    // Ground heights of the first node of each name; a name found nowhere leaves 0.
    for (int32_t i = 1; i <= loops; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            if (int32_t n = index.start_node(j, i)) s.pipe_start_ground_height(j, i) = s.ground_height(n);
            if (int32_t n = index.end_node(j, i)) s.pipe_end_ground_height(j, i) = s.ground_height(n);
        }
    }
    if (s.pressure_node_count <= 0) return;

    s.pipe_start_control_value.create(pipes, loops);
    s.pipe_end_control_value.create(pipes, loops);
    const NameIndex controls(s.pressure_node_name, s.pressure_node_count);
    auto is_open = [&](int32_t i) { return s.loop_open(i) == 1; };

    // An open path takes the pressure change of the node at every pipe end, marked or not.
    for (int32_t i = 1; i <= loops; ++i) {
        if (!is_open(i)) continue;
        for (int32_t j = 1; j <= pipes_of(i); ++j)
            if (int32_t m = controls.first(s.loop_pipe_to(j, i))) s.pipe_end_control_value(j, i) = s.pressure_change(m);
    }

    // All closed loops share one pressure change: that of the first control node met at a
    // pipe end in loop order, kept for the rest of the run.
    bool found = false;
    for (int32_t i = 1; i <= loops && !found; ++i) {
        if (is_open(i)) continue;
        for (int32_t j = 1; j <= pipes_of(i) && !found; ++j) {
            if (int32_t m = controls.first(s.loop_pipe_to(j, i))) {
                closed_loop_pressure_change = s.pressure_change(m);
                found = true;
            }
        }
    }
    const float shared_change = closed_loop_pressure_change;
    for (int32_t i = 1; i <= loops; ++i) {
        if (is_open(i)) continue;
        for (int32_t j = 1; j <= pipes_of(i); ++j)
            for (int32_t m : controls.all(downstream_node(s, j, i))) s.pressure_change(m) = shared_change;
    }

    // Marked pipes carry the pressure change at their downstream end; where several control
    // nodes share the name, the last one counts.
    for (int32_t i = 1; i <= loops; ++i) {
        for (int32_t j = 1; j <= pipes_of(i); ++j) {
            if (s.loop_pipe_control_mark(j, i) != 1) continue;
            if (s.loop_pipe_reversed(j, i) != 1) {
                if (int32_t m = controls.last(s.loop_pipe_to(j, i)))
                    s.pipe_end_control_value(j, i) = s.pressure_change(m);
            } else {
                if (int32_t m = controls.last(s.loop_pipe_from(j, i)))
                    s.pipe_start_control_value(j, i) = s.pressure_change(m);
            }
        }
    }
}

}  // namespace zef
