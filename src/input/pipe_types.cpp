// The pipe types: names, flow coefficients and the diameter range of each type.
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "input/section_support.h"
#include "io/number_format.h"

namespace zef {

// Reads the names of types 1 to n, then their C values and diameter ranges. Type 0 is not read
// here. The echo depends on the mode: names and ranges appear for any non-zero mode, C values only
// for mode 1.
void read_pipe_types(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;
    const int32_t n = s.pipe_type_count;

    // Only the range tables are sized by n. The C-value table has its own fixed capacity, and the
    // "管種" label goes with it to read_single_list.
    s.type_min_diameter.create(n);
    s.type_max_diameter.create(n);

    in.set_section(Section::PipeTypeNames);
    in.skip_to_marker();
    for (int32_t t = 1; t <= n; ++t) s.pipe_type_name(t) = in.read_text();
    if (s.echo_mode != 0) {
        clear_line_buffer(run);
        s.line_buffer += "    管  種       ";
        for (int32_t t = 1; t <= n; ++t) s.line_buffer += pad_left(7, s.pipe_type_name(t));
        log_line(run, s.line_buffer);
        log_blank(run);
    }

    // The coefficient table has a fixed capacity of 10 types.
    in.set_section(Section::CValues);
    in.skip_to_marker();
    read_single_list(run, s.type_c_value, n, "管種");
    if (s.echo_mode == 1) log_table_line(run, "    Ｃ  値   ", "######0", s.type_c_value, n);

    in.set_section(Section::TypeMinDiameters);
    in.skip_to_marker();
    read_single_list(run, s.type_min_diameter, n);
    in.set_section(Section::TypeMaxDiameters);
    in.skip_to_marker();
    read_single_list(run, s.type_max_diameter, n);

    // Mode 0 skips the range rows only after both ranges have been read, so the data file stays in
    // step.
    if (s.echo_mode == 0) return;
    log_table_line(run, "      ＤMin  ", "######0", s.type_min_diameter, n);
    log_table_line(run, "      ＤMax  ", "######0", s.type_max_diameter, n);
}

}  // namespace zef
