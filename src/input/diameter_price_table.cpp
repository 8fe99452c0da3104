// The nominal diameters with the unit price of every pipe type (type 0 = 管種なし).
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "input/input_sections.h"
#include "io/number_format.h"

namespace zef {

void read_diameter_price_table(Run& run) {
    RoutineScope scope(run, Step::ReadSection);
    CalcState& s = run.st;
    DataFile& in = run.data;
    const int32_t types = s.pipe_type_count;

    in.set_section(Section::DiameterPrices);
    in.skip_to_marker();
    for (int32_t r = 1; r <= s.diameter_count; ++r) {
        in.begin_row(r);
        in.begin_record();
        s.nominal_diameter(r) = in.read_single();
        for (int32_t t = 0; t <= types; ++t) s.unit_price(t, r) = in.read_single();
        in.end_record(types + 2, [](int k) -> std::string { return k == 1 ? "口径" : "単価"; });
    }

    // The table is shown whatever the echo mode; its rows only up to four pipe types.
    log_blank(run);
    log_blank(run);
    log_line(run, "  口 径  管種なし   管種１  管種２   管種３　");
    if (types != 0) {
        clear_line_buffer(run);
        s.line_buffer += std::string(11, ' ');
        for (int32_t t = 0; t <= types; ++t) s.line_buffer += pad_left(8, s.pipe_type_name(t));
        log_line(run, s.line_buffer);
    }
    if (types >= 0 && types <= 4) {
        for (int32_t r = 1; r <= s.diameter_count; ++r) {
            std::string row = format_right("####,##0", s.nominal_diameter(r));
            for (int32_t t = 0; t <= types; ++t) row += format_right("####,##0", s.unit_price(t, r));
            log_line(run, row);
        }
    }
    log_blank(run);
    log_blank(run);
}

}  // namespace zef
