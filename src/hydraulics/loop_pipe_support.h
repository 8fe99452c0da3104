// Helpers shared by the steps that work pipe by pipe on the loop table: the name of a loop
// pipe for the cause of a failure, Single stores that name the pipe, and the values of the
// Hazen-Williams law (state/hydraulic_rules.h) kept for each pair of C value and diameter.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

#include "state/hydraulic_rules.h"
#include "state/numeric.h"
#include "state/table.h"

namespace zef {

struct CalcState;
struct Run;

// "管網 i の管路 j（start → end）", the node names left out where the tables lack them.
std::string loop_pipe_label(const CalcState& s, int32_t j, int32_t i);

// Stores into a Single field by the one rule (to_single); a failure names loop pipe (j, i)
// and the quantity `what`.
inline float single_at(double v, const CalcState& s, int32_t j, int32_t i, const char* what) {
    return to_single(v, [&] { return loop_pipe_label(s, j, i) + " の" + what; });
}

// Column i of a table after checking once that positions 0..count of loop i exist.
template <class T>
T* loop_column(Table2<T>& t, int32_t count, int32_t i) {
    (void)t(count, i);
    return t.column(i);
}

// Fails the run when loop pipe (j, i) has data its head loss is not defined for: a diameter
// or C value that is not positive (the power terms), or a negative length (which would turn
// the head loss against the flow).
void check_loop_pipe_data(Run& run, int32_t j, int32_t i);

// The balancing's progress line of loop i after a head-loss step.
std::string balancing_progress_line(const CalcState& s, int32_t i, float closure);

// Values computed once for each pair of C value and diameter met: a network has few such
// pairs, and each value is the same function of the same two Singles, so the value kept is
// the value a new computation would give, to the bit.
template <class Value, Value (*compute)(float c, float d)>
class PairCache {
public:
    Value of(float c, float d) {
        const uint64_t key = uint64_t{bit_cast<uint32_t>(c)} << 32 | bit_cast<uint32_t>(d);
        const auto [it, added] = values_.try_emplace(key);
        if (added) it->second = compute(c, d);
        return it->second;
    }

private:
    std::unordered_map<uint64_t, Value> values_;
};

// The Hazen-Williams factors of the pairs met so far.
using FactorCache = PairCache<double, hazen_williams_factor>;

}  // namespace zef
