// The control parameters: counts that shape the rest of the data file, the options of the
// calculation and the report target.
#include "context/progress_log.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "io/number_format.h"

namespace zef {

void read_control_parameters(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;

    in.set_section(Section::Control);
    in.skip_to_marker();
    s.pipe_type_count = in.read_count();
    s.diameter_count = in.read_count();
    s.flow_input_kind = in.read_long();
    s.diameter_input_kind = in.read_long();
    s.tentative_min_diameter = in.read_single();
    s.min_diameter = in.read_single();
    s.progress_mode = in.read_long();
    s.report_form = in.read_long();
    s.days_table_flag = in.read_long();
    s.echo_mode = in.read_long();
    // 配管 is only shown in the echo; nothing else uses it.
    UntypedValue piping = in.read_untyped();
    s.output_target = in.read_integer();

    if (s.diameter_input_kind == 0) s.design_diameters = 1;
    if (s.echo_mode == 0) return;

    log_line(run, "    管    パ    流    管    検    最    経    印    調    チ    配　　結　　");
    log_line(run, "    種    イ    量    口    討    小    過    刷    書    エ    管　　果　　");
    log_blank(run);
    // Every piece is six columns when a full-width character is two, so each value ends
    // under its label.
    std::string values = "　　" + format_right("#0", s.pipe_type_count);
    values += format_right("#####0", s.diameter_count);
    values += format_right("#####0", s.flow_input_kind);
    values += format_right("#####0", s.diameter_input_kind);
    values += format_right("#####0", s.tentative_min_diameter);
    values += format_right("#####0", s.min_diameter);
    values += "　　" + format_right("#0", s.progress_mode);
    values += "　　" + format_right("#0", s.report_form);
    values += "　　" + format_right("#0", s.days_table_flag);
    values += "　" + format_right("###0", s.echo_mode);
    values += "　" + format_right("###0", piping);
    values += "　" + format_right("###0", s.output_target);
    log_line(run, values);
    log_blank(run);
}

}  // namespace zef
