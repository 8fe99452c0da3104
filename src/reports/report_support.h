// Helpers shared by the result reports: the Single value of a printed expression, repeated
// characters, and the loop pipes grouped by link number or by end node.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "state/calc_state.h"
#include "state/numeric.h"

namespace zef {

// A printed expression of Single operands (a Single with a Single or a whole-number
// constant) keeps the Single type: it is rounded to float before it is formatted.
inline float single_value(double v, const char* what) { return to_single(v, what); }

// n copies of the character c.
inline std::string repeat(size_t n, char c) { return std::string(n, c); }

// One loop pipe: position j of loop i.
struct PipeRef {
    int32_t pipe = 0;
    int32_t loop = 0;
    bool found() const { return loop != 0; }
};

// The loop pipes of every link number 1..link_count, in loop order (loop by loop, pipe by
// pipe); a loop pipe whose link number lies outside that range is left out.
std::vector<std::vector<PipeRef>> loop_pipes_by_link(const CalcState& s, int32_t link_count);

// The first loop pipe (in loop order) that ends at each node name.
std::unordered_map<std::string, PipeRef> first_pipe_ending_at(const CalcState& s);

}  // namespace zef
