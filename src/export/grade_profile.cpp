#include "export/grade_profile.h"

#include "context/run.h"
#include "reports/hydraulic_report.h"
#include "state/numeric.h"

namespace zef {

std::vector<GradeProfile> grade_profiles(const Run& run) {
    const CalcState& s = run.st;
    const bool devices = s.pressure_node_count > 0;
    std::vector<GradeProfile> profiles;
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        if (n < 1) continue;
        GradeProfile& p = profiles.emplace_back();
        p.project = s.project_name;
        p.period = s.current_case;
        p.period_name = s.period_name(s.current_case);
        p.loop = static_cast<int32_t>(s.loop_number(i));
        p.open = s.loop_open(i) != 0;
        p.points.push_back({s.loop_pipe_from(1, i), 0.0, s.pipe_start_grade(1, i), s.pipe_start_ground_height(1, i),
                            s.pipe_start_static_head(1, i)});
        double distance = 0;
        for (int32_t j = 1; j <= n; ++j) {
            distance += static_cast<double>(s.loop_pipe_length(j, i));
            p.points.push_back({s.loop_pipe_to(j, i), distance, grade_after_pipe(s, j, i),
                                s.pipe_end_ground_height(j, i), s.pipe_end_static_head(j, i)});
            if (!devices || s.loop_pipe_control_mark(j, i) != 1) continue;
            const float start = s.pipe_start_control_value(j, i), end = s.pipe_end_control_value(j, i);
            const bool valve = start < 0 || end < 0;
            if (!valve && !(start > 0 || end > 0)) continue;
            // The device stands at the node the pipe's link leads to.
            const size_t at = s.loop_pipe_reversed(j, i) == 1 ? static_cast<size_t>(j - 1) : static_cast<size_t>(j);
            p.devices.push_back({at, !valve, s.pipe_control_head_change(j, i)});
        }
    }
    return profiles;
}

}  // namespace zef
