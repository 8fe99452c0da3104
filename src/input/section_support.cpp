/*
 * Reads a run of single-precision fields from the data file into a 1-based table, and builds
 * progress-list echo lines from a table's values or from the puddling day numbers.
 */
#include "input/section_support.h"

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "context/run.h"
#include "io/number_format.h"

namespace zef {

void read_single_list(Run& run, Table1<float>& t, int32_t count, const char* capacity_of) {
    for (int32_t i = 1; i <= count; ++i) {
        float v = run.data.read_single();
        // The field is read before the check, so the entry that exceeds the bound has already been
        // consumed. Without capacity_of, no bound is checked here.
        if (capacity_of != nullptr && i > t.upper())
            fail_run(run, std::string(capacity_of) + "の数が上限 " + std::to_string(t.upper()) + " を超えています");
        t(i) = v;
    }
}

void log_table_line(Run& run, std::string_view label, std::string_view picture, const Table1<float>& t, int32_t count) {
    clear_line_buffer(run);
    std::string& line = run.st.line_buffer;
    line += label;
    for (int32_t i = 1; i <= count; ++i) line += format_right(picture, t(i));
    log_line(run, line);
}

void append_day_numbers(std::string& line, std::string_view picture, int32_t period_count) {
    // For a period_count of 4 this appends days 1, 2 and 3. A period_count of 1 or less appends
    // nothing.
    for (int32_t d = 1; d <= period_count - 1; ++d) {
        line += format_right(picture, d);
        line += "日";
    }
}

}  // namespace zef
