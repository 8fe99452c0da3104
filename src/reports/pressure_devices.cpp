#include "reports/pressure_devices.h"

#include <cstdint>
#include <string>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"

namespace zef {

namespace {

constexpr const char* kPumpListLabel = "  ブ-スタ-ポンプ   ";
constexpr const char* kValveListLabelReversed = "  減　圧　弁 　　  ";
constexpr const char* kValveListLabel = "  減　圧　弁　　　 ";

constexpr const char* kPumpLabel = "  ブ-スタ-ポンプ = ";
constexpr const char* kValveLabel = "  減圧弁 = ";

}  // namespace

void list_pressure_devices(Run& run) {
    RoutineScope scope(run, "list_pressure_devices");
    CalcState& s = run.st;
    if (s.final_pass != 0 || s.pressure_node_count <= 0) return;

    log_blank(run);
    log_line(run, " 節点                        一次圧    二次圧    増減圧    ");
    log_line(run, "                               (m)       (m)       (m)     ");
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            if (s.loop_pipe_control_mark(j, i) != 1) continue;
            const bool reversed = s.loop_pipe_reversed(j, i) == 1;
            const bool forward = s.loop_pipe_reversed(j, i) == 0;
            const float end_value = s.pipe_end_control_value(j, i);
            const float start_value = s.pipe_start_control_value(j, i);
            const float change = s.pipe_control_head_change(j, i);
            // The upstream grade is the primary one, the grade at the device's node the
            // secondary one; a valve shows its head change negative.
            const std::string* node = nullptr;
            const char* label = nullptr;
            float primary = 0, secondary = 0, shown = 0;
            if (forward && end_value > 0) {
                node = &s.loop_pipe_to(j, i);
                label = kPumpListLabel;
                primary = s.pipe_start_grade(j, i);
                secondary = s.pipe_end_grade(j, i);
                shown = change;
            } else if (reversed && start_value > 0) {
                node = &s.loop_pipe_from(j, i);
                label = kPumpListLabel;
                primary = s.pipe_end_grade(j, i);
                secondary = s.pipe_start_grade(j, i);
                shown = change;
            } else if (reversed && start_value < 0) {
                node = &s.loop_pipe_from(j, i);
                label = kValveListLabelReversed;
                primary = s.pipe_end_grade(j, i);
                secondary = s.pipe_start_grade(j, i);
                shown = -change;
            } else if (forward && end_value < 0) {
                node = &s.loop_pipe_to(j, i);
                label = kValveListLabel;
                primary = s.pipe_start_grade(j, i);
                secondary = s.pipe_end_grade(j, i);
                shown = -change;
            } else {
                continue;
            }
            log_line(run, "  " + pad_left(4, *node) + label + format_right("#####0.##0", primary) +
                              format_right("#####0.##0", secondary) + format_right("#####0.##0", shown));
        }
    }
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

void mark_pressure_devices(Run& run) {
    RoutineScope scope(run, "mark_pressure_devices");
    CalcState& s = run.st;
    s.pipe_device_label.create(count_of(s.max_loop_pipe_count), s.loop_count);
    if (s.pressure_node_count <= 0) return;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) {
            const float start_value = s.pipe_start_control_value(j, i);
            const float end_value = s.pipe_end_control_value(j, i);
            if (start_value < 0 || end_value < 0) s.pipe_control_head_change(j, i) = -s.pipe_control_head_change(j, i);
            const bool marked = s.loop_pipe_control_mark(j, i) == 1;
            if (marked && (start_value > 0 || end_value > 0)) s.pipe_device_label(j, i) = kPumpLabel;
            if (marked && (start_value < 0 || end_value < 0)) s.pipe_device_label(j, i) = kValveLabel;
        }
    }
}

}  // namespace zef
