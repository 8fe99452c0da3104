#include "export/grade_profile.h"

#include "context/run.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Adds a corner unless the line already ends there.
void add_corner(std::vector<LinePoint>& line, double distance, double level) {
    if (!line.empty() && line.back().distance == distance && line.back().level == level) return;
    line.push_back({distance, level});
}

}  // namespace

ProfileSource profile_source(const Run& run) { return {run.st.project_name, run.st.pressure_node_count > 0}; }

std::vector<GradeProfile> grade_profiles(const Run& run, const CaseResults& results) {
    return grade_profiles(profile_source(run), results);
}

std::vector<GradeProfile> grade_profiles(const ProfileSource& source, const CaseResults& results) {
    const bool devices = source.pressure_nodes;
    std::vector<GradeProfile> profiles;
    for (const LoopResult& loop : results.loops) {
        if (loop.pipes.empty()) continue;
        GradeProfile& p = profiles.emplace_back();
        p.project = source.project;
        p.period = results.period;
        p.period_name = results.period_name;
        p.loop = static_cast<int32_t>(loop.number);
        p.open = loop.open;
        const PipeResult& first = loop.pipes.front();
        p.points.push_back({first.from, 0.0, first.start.grade, first.start.ground, first.start.static_level});
        double distance = 0;
        for (const PipeResult& pipe : loop.pipes) {
            const int32_t j = pipe.position;
            const double start = distance;
            distance += static_cast<double>(pipe.length);
            const float end_grade = pipe.grade_after;
            p.points.push_back({pipe.to, distance, end_grade, pipe.end.ground, pipe.end.static_level});

            // A pipe that ends at a pressure-control node (the node its link leads to) carries
            // the node's change of the static level, and of the grade where the node holds a
            // booster pump or a valve.
            const bool marked = devices && pipe.control_mark;
            const bool at_start = marked && pipe.reversed;
            const bool device = marked && pipe.device != DeviceKind::None;
            if (device)
                p.devices.push_back(
                    {static_cast<size_t>(at_start ? j - 1 : j), pipe.device == DeviceKind::Pump, pipe.head_change});

            const double grade_from = pipe.start.grade, grade_to = end_grade;
            const double static_from = pipe.start.static_level, static_to = pipe.end.static_level;
            const double loss = pipe.head_loss;  // signed in the walking direction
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
