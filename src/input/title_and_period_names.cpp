// The project title of every report header and the names of the design periods.
#include "context/progress_log.h"
#include "context/run.h"
#include "input/input_sections.h"

namespace zef {

void read_title_and_period_names(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;

    in.set_section(Section::TitleAndPeriods);
    in.skip_to_marker();
    s.project_name = in.read_text();
    for (int32_t p = 1; p <= s.period_count; ++p) s.period_name(p) = in.read_text();

    // The title is shown whatever the echo mode.
    log_blank(run);
    log_line(run, std::string(19, ' ') + s.project_name + " 水理計算書");
    log_blank(run);
}

}  // namespace zef
