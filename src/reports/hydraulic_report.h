// The hydraulic calculation report of a case: the node table, the pipe table and the loop
// table, as the report form chooses.
#pragma once

#include <cstdint>

namespace zef {

struct Run;
struct CaseResults;

// Final pass only: the tables the report form asks for, in the order node, pipe, loop.
void report_hydraulic_results(Run& run, const CaseResults& results);

// One row per node: hydraulic grade, ground height, effective head and static head.
void report_node_table(Run& run, const CaseResults& results);

// One row per link: diameter, C value, length, flow, velocity, gradient and head loss.
void report_pipe_table(Run& run, const CaseResults& results);

// The loops pipe by pipe, with the node values between the pipes; numbered pages.
void report_loop_table(Run& run, const CaseResults& results);

// True when the report form writes no table and the construction cost is skipped too.
bool report_form_skips_cost(int32_t report_form);

}  // namespace zef
