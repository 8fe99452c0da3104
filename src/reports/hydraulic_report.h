// The hydraulic calculation report of a case: the node table, the pipe table and the loop
// table, as the report form chooses.
#pragma once

#include <cstdint>
#include <string>

namespace zef {

struct Run;
struct CalcState;

// Final pass only: the tables the report form asks for, in the order node, pipe, loop.
void report_hydraulic_results(Run& run);

// One row per node: hydraulic grade, ground height, effective head and static head.
void report_node_table(Run& run);

// One row per link: diameter, C value, length, flow, velocity, gradient and head loss.
void report_pipe_table(Run& run);

// The loops pipe by pipe, with the node values between the pipes; numbered pages.
void report_loop_table(Run& run);

// A node's values as the node table shows them, m.
struct NodeResult {
    const std::string* name = nullptr;  // the node's name as the loop table holds it
    float grade = 0;                    // hydraulic grade
    float ground = 0;                   // ground height
    float effective = 0;                // effective head: grade minus ground height
    float static_head = 0;              // static head: static level minus ground height
};

// The node table's values of node k (1 to node_count): the source row from the start of the
// first pipe of loop 1, otherwise the end of the first loop pipe (loop by loop, position by
// position) that ends at the node. False when no loop pipe gives the node a row. Reads the
// run's loop index, which the case loop has built.
bool node_result(const Run& run, int32_t k, NodeResult& out);

// The grade the loop table shows at the end of pipe j of loop i: the pipe's end grade, except
// that a closed loop ends on the grade with which it began.
float grade_after_pipe(const CalcState& s, int32_t j, int32_t i);

// True when the report form writes no table and the construction cost is skipped too.
bool report_form_skips_cost(int32_t report_form);

}  // namespace zef
