#include "export/grade_profile.h"

#include "context/run.h"
#include "reports/hydraulic_report.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Adds a corner unless the line already ends there.
void add_corner(std::vector<LinePoint>& line, double distance, double level) {
    if (!line.empty() && line.back().distance == distance && line.back().level == level) return;
    line.push_back({distance, level});
}

}  // namespace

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
            const double start = distance;
            distance += static_cast<double>(s.loop_pipe_length(j, i));
            const float end_grade = grade_after_pipe(s, j, i);
            p.points.push_back({s.loop_pipe_to(j, i), distance, end_grade, s.pipe_end_ground_height(j, i),
                                s.pipe_end_static_head(j, i)});

            // A pipe that ends at a pressure-control node (the node its link leads to) carries
            // the node's change of the static level, and of the grade where the node holds a
            // booster pump or a valve.
            const bool marked = devices && s.loop_pipe_control_mark(j, i) == 1;
            const bool at_start = marked && s.loop_pipe_reversed(j, i) == 1;
            bool device = false;
            if (marked) {
                const float start_value = s.pipe_start_control_value(j, i), end_value = s.pipe_end_control_value(j, i);
                const bool valve = start_value < 0 || end_value < 0;
                device = valve || start_value > 0 || end_value > 0;
                if (device)
                    p.devices.push_back(
                        {static_cast<size_t>(at_start ? j - 1 : j), !valve, s.pipe_control_head_change(j, i)});
            }

            const double grade_from = s.pipe_start_grade(j, i), grade_to = end_grade;
            const double static_from = s.pipe_start_static_head(j, i), static_to = s.pipe_end_static_head(j, i);
            const double loss = s.loop_pipe_head_loss(j, i);  // signed in the walking direction
            add_corner(p.grade_line, start, grade_from);
            add_corner(p.static_line, start, static_from);
            // Over the pipe the grade falls by the pipe's own loss and the static level stays;
            // the node's change is a step at the node, at the pipe's start or its end.
            if (device)
                add_corner(p.grade_line, at_start ? start : distance, at_start ? grade_to + loss : grade_from - loss);
            if (marked) add_corner(p.static_line, at_start ? start : distance, at_start ? static_to : static_from);
            add_corner(p.grade_line, distance, grade_to);
            add_corner(p.static_line, distance, static_to);
        }
    }
    return profiles;
}

}  // namespace zef
