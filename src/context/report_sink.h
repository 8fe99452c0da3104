// The report routines of a run: every report line goes either to the report file or to the
// printer, as the control parameters chose.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "io/report_file.h"

namespace zef {

struct Run;

void report_open(Run& run);
// Closes the report target at the end of a completed run: the new report file replaces the
// previous one. Fails the run when the report could not be written completely or replace it.
void report_close(Run& run);
// Closes the report target of a run that failed or was declined: the previous report file
// stays as it was, what was written so far is kept beside it. Returns the sentence that says
// where it is kept, or empty when nothing was kept (no report file yet, nothing written, the
// printer). Never fails.
std::string report_keep_partial(Run& run);
// Writes out what the report file holds so far; fails the run on a write failure.
void report_flush(Run& run);
void report_new_page(Run& run);
void report_blank(Run& run);
void report_line(Run& run, std::string_view text);
// The text starting at column n (columns from 1; n below 1 counts as 1).
void report_line_at(Run& run, int16_t n, std::string_view text);
// text1, then text2 from column n; when text1 already reaches column n, text2 goes to
// column n of the next line. Columns count characters.
void report_line_pair(Run& run, std::string_view text1, int16_t n, std::string_view text2);

// The line routines' composition, without the target: the lines report_line_pair writes.
std::string line_at_text(int16_t n, std::string_view text);

void clear_line_buffer(Run& run);

}  // namespace zef
