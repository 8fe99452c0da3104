/*
 * Lists the booster pumps and pressure-reducing valves of a case in the progress list, in the
 * design pass and only when the case has pressure nodes. It walks every pipe of every loop and
 * picks the marked ones. Each gets one line with its device node, the kind, the primary and
 * secondary grades, and the head change.
 */
#include "reports/pressure_devices.h"

#include <cstdint>
#include <string>

#include "context/progress_log.h"
#include "context/run.h"
#include "io/number_format.h"
#include "reports/report_support.h"
#include "results/case_results.h"

namespace zef {

namespace {

constexpr const char* kPumpListLabel = "  ブ-スタ-ポンプ   ";
constexpr const char* kValveListLabelReversed = "  減　圧　弁 　　  ";
constexpr const char* kValveListLabel = "  減　圧　弁　　　 ";

}  // namespace

void list_pressure_devices(Run& run, const CaseResults& results) {
    RoutineScope scope(run, Step::PressureDevices);
    const CalcState& s = run.st;
    // Nothing, not even the heading, is written in the final pass or when pressure_node_count is 0
    // or less.
    if (s.final_pass != 0 || s.pressure_node_count <= 0) return;

    log_blank(run);
    log_line(run, " 節点                        一次圧    二次圧    増減圧    ");
    log_line(run, "                               (m)       (m)       (m)     ");
    for (const LoopResult& loop : results.loops) {
        for (const PipeResult& p : loop.pipes) {
            if (!p.control_mark) continue;
            // The upstream grade is the primary one, the grade at the device's node the
            // secondary one; a valve shows its head change negative.
            const std::string* node = nullptr;
            const char* label = nullptr;
            float primary = 0, secondary = 0, shown = 0;
            // The device is read at the pipe's downstream end: the to node when the pipe is not
            // reversed, the from node when it is. A positive control value there gives a pump, a
            // negative one a valve.
            if (!p.reversed && p.end_control_value > 0) {
                node = &p.to;
                label = kPumpListLabel;
                primary = p.start.grade;
                secondary = p.end.grade;
                shown = p.control_head_change;
            } else if (p.reversed && p.start_control_value > 0) {
                node = &p.from;
                label = kPumpListLabel;
                primary = p.end.grade;
                secondary = p.start.grade;
                shown = p.control_head_change;
            } else if (p.reversed && p.start_control_value < 0) {
                node = &p.from;
                label = kValveListLabelReversed;
                primary = p.end.grade;
                secondary = p.start.grade;
                shown = -p.control_head_change;
            } else if (!p.reversed && p.end_control_value < 0) {
                node = &p.to;
                label = kValveListLabel;
                primary = p.start.grade;
                secondary = p.end.grade;
                shown = -p.control_head_change;
            } else {
                continue;
            }
            // The node name is padded to 4 after two spaces, and the three values take 10-wide
            // columns.
            log_line(run, "  " + pad_left(4, *node) + label + format_right("#####0.##0", primary) +
                              format_right("#####0.##0", secondary) + format_right("#####0.##0", shown));
        }
    }
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

}  // namespace zef
