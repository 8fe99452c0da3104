// Helpers shared by the section readers: reading a run of single fields into a table, and
// the echo lines that show a table's values or the day numbers of the periods.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "state/table.h"

namespace zef {

struct Run;

// Reads `count` single fields into t(1..count). With `capacity_of` (what the table counts,
// e.g. "管種"), an entry beyond the table's fixed bound fails the run with a cause that names
// the capacity, before anything is stored there.
void read_single_list(Run& run, Table1<float>& t, int32_t count, const char* capacity_of = nullptr);

// Builds in line_buffer, after clear_line_buffer, the label followed by
// format_right(picture, t(i)) for i = 1..count, and writes it to the progress list.
void log_table_line(Run& run, std::string_view label, std::string_view picture, const Table1<float>& t, int32_t count);

// Appends format_right(picture, d) and "日" for every puddling day d = 1..period_count - 1.
void append_day_numbers(std::string& line, std::string_view picture, int32_t period_count);

}  // namespace zef
