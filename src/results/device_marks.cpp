#include <cstdint>

#include "context/run.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

constexpr const char* kPumpLabel = "  ブ-スタ-ポンプ = ";
constexpr const char* kValveLabel = "  減圧弁 = ";

}  // namespace

// In the state: labels sized anew, then for every loop pipe the head change of a valve negated
// (whatever the mark) and the label of a marked pipe that ends in a pump or a valve (a valve's
// replacing a pump's). The results take the same marks.
void mark_pressure_devices(Run& run, CaseResults& results) {
    RoutineScope scope(run, Step::PressureDevices);
    CalcState& s = run.st;
    s.pipe_device_label.create(count_of(s.max_loop_pipe_count), s.loop_count);
    if (s.pressure_node_count <= 0) return;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            const float start_value = s.pipe_start_control_value(j, i);
            const float end_value = s.pipe_end_control_value(j, i);
            const bool valve = start_value < 0 || end_value < 0;
            if (valve) s.pipe_control_head_change(j, i) = -s.pipe_control_head_change(j, i);
            const bool marked = s.loop_pipe_control_mark(j, i) == 1;
            DeviceKind kind = DeviceKind::None;
            if (marked && (start_value > 0 || end_value > 0)) {
                s.pipe_device_label(j, i) = kPumpLabel;
                kind = DeviceKind::Pump;
            }
            if (marked && valve) {
                s.pipe_device_label(j, i) = kValveLabel;
                kind = DeviceKind::Valve;
            }
            PipeResult& p = results.loops[static_cast<size_t>(i - 1)].pipes[static_cast<size_t>(j - 1)];
            p.head_change = s.pipe_control_head_change(j, i);
            p.device = kind;
            p.device_label = s.pipe_device_label(j, i);
        }
    }
}

}  // namespace zef
