// The general parameters: calculation tolerance, source water levels and three counts.
#include "context/progress_log.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "io/number_format.h"

namespace zef {

namespace {

// Every period is a whole calculation with its reports: a puddling season of at most a year
// keeps a run within bounds (with designed diameters the tentative-design tables allow 19).
constexpr int32_t kMaxPuddlingDays = 365;

}  // namespace

void read_general_parameters(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;

    in.set_section(Section::General);
    in.skip_to_marker();
    s.head_tolerance = in.read_single();
    s.high_water_level = in.read_single();
    s.low_water_level = in.read_single();
    s.period_count = in.read_count(kMaxPuddlingDays);
    s.misc_category_count = in.read_count();
    s.pressure_node_count = in.read_count();

    if (s.echo_mode == 0) return;
    log_line(run, "    計    高    低    資    雑    減  ");
    log_line(run, "    算    水    水    料    給    圧  ");
    log_blank(run);
    // 資料 is shown as read, before the normal period is added to it.
    std::string values = format_right("#0.##0", s.head_tolerance);
    values += "　" + format_right("###0", s.high_water_level);
    values += "　" + format_right("###0", s.low_water_level);
    values += "　" + format_right("###0", s.period_count);
    values += "　" + format_right("###0", s.misc_category_count);
    values += "　" + format_right("###0", s.pressure_node_count);
    log_line(run, values);
    log_blank(run);
}

}  // namespace zef
