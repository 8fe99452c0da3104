#include "hydraulics/static_heads.h"

#include "context/run.h"
#include "hydraulics/head_support.h"
#include "network/loop_pipe_index.h"

namespace zef {

// Static head level at both ends of every loop pipe: the high water level carried along the
// loops, passed on where a loop meets an earlier one and set anew by pressure-reducing valves.
void compute_static_heads(Run& run, const LoopPipeIndex& index) {
    RoutineScope scope(run, Step::StaticHeads);
    CalcState& s = run.st;
    const std::vector<int32_t> count = loop_pipe_counts(s);
    auto& SS = s.pipe_start_static_head;
    auto& SE = s.pipe_end_static_head;
    const float high = s.high_water_level;
    const bool controls = s.pressure_node_count > 0;

    for (int32_t i = 1; i <= s.loop_count; ++i)
        for (int32_t j = 1; j <= count[static_cast<size_t>(i)]; ++j) SS(j, i) = SE(j, i) = high;

    for (int32_t i = 1; i <= s.loop_count; ++i) {
        for (int32_t j = 1; j <= count[static_cast<size_t>(i)]; ++j) {
            const LoopPipeRef meets = index.earlier_pipe_ending_at_start(j, i);
            // The level before the pipe; the first pipe of a loop starts where the loop meets an
            // earlier one, else at the high water level of the source.
            const float prev = j > 1 ? SE(j - 1, i) : meets.found() ? SE(meets.pipe, meets.loop) : high;
            const bool marked = controls && s.loop_pipe_control_mark(j, i) == 1;
            const bool reversed = s.loop_pipe_reversed(j, i) == 1;
            if (marked && (s.pipe_start_control_value(j, i) > 0 || s.pipe_end_control_value(j, i) > 0)) {
                SS(j, i) = SE(j, i) = prev;  // a booster pump leaves the static head as it is
            } else if (meets.found()) {
                SS(j, i) = SE(j, i) = SE(meets.pipe, meets.loop);
            } else if (marked && !reversed) {
                SS(j, i) = prev;  // a valve at the end sets the level to its magnitude
                SE(j, i) = -s.pipe_end_control_value(j, i);
            } else if (marked) {
                SS(j, i) = prev;  // the end keeps the high water level
            } else {
                SS(j, i) = SE(j, i) = prev;
            }
        }
    }
}

}  // namespace zef
