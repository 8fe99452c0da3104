// The tentative-design criteria: diameter bands per nominal size and the constants of the
// tentative diameter formula per period. Ends with the continue question.
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "input/section_support.h"
#include "io/number_format.h"

namespace zef {

namespace {

// Reads and echoes the four sections; returns false when the echo mode is 0, in which
// case the continue question is not asked.
bool read_design_sections(Run& run) {
    CalcState& s = run.st;
    DataFile& in = run.data;

    in.set_section(Section::BandMinDiameters);
    in.skip_to_marker();
    read_single_list(run, s.band_min_diameter, s.diameter_count);
    if (s.echo_mode == 1) log_table_line(run, "      Ｄmin", "####0", s.band_min_diameter, s.diameter_count);
    in.set_section(Section::BandMaxDiameters);
    in.skip_to_marker();
    read_single_list(run, s.band_max_diameter, s.diameter_count);
    if (s.echo_mode == 1) {
        log_table_line(run, "      Ｄmax", "####0", s.band_max_diameter, s.diameter_count);
        log_blank(run);
    }

    // The tentative tables have a fixed capacity of 20 periods.
    in.set_section(Section::TentativeDiameters);
    in.skip_to_marker();
    read_single_list(run, s.tentative_diameter, s.period_count, "期別");
    log_blank(run);
    in.set_section(Section::TentativeGradients);
    in.skip_to_marker();
    read_single_list(run, s.tentative_gradient, s.period_count, "期別");
    log_blank(run);

    if (s.echo_mode == 0) return false;
    clear_line_buffer(run);
    s.line_buffer += "             普通";
    append_day_numbers(s.line_buffer, "###0", s.period_count);
    log_line(run, s.line_buffer);
    log_table_line(run, "   　仮口径", "#####0", s.tentative_diameter, s.period_count);
    log_table_line(run, "   　仮勾配", "###0.0", s.tentative_gradient, s.period_count);
    for (int i = 0; i < 3; ++i) log_blank(run);
    // The last period needs a tentative gradient; the user decides at the question below.
    if (s.echo_mode == 1 && s.tentative_gradient(s.period_count) == 0)
        log_line(run, "   警告   ********** 仮動水勾配が足りません **********");
    return true;
}

}  // namespace

void read_design_criteria(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    if (run.st.design_diameters == 1 && !read_design_sections(run)) return;
    log_blank(run);
    log_blank(run);
    confirm_continue(run);
}

}  // namespace zef
