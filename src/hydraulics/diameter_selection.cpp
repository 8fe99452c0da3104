/*
 * Sets each loop pipe's diameter for the current calculation case, then its pipe type name and C
 * value. select_diameters puts tentative or given diameters in place and runs balance_loops with
 * them. It then derives each designed diameter from the head loss and length the tables hold,
 * raises it to the minimums and snaps it to a nominal size, and finally merges the result into the
 * saved diameters. assign_pipe_types matches each pipe to the type table by type number or else by
 * diameter, and takes its C value from that row.
 */
#include "hydraulics/diameter_selection.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/progress_log.h"
#include "context/run.h"
#include "hydraulics/loop_balancing.h"
#include "hydraulics/loop_pipe_support.h"
#include "network/loop_pipe_index.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Single value of a diameter in millimetres.
float in_mm(float metres) { return to_single(static_cast<double>(metres) * 1000); }

// Every loop pipe (j, i) in loop order.
template <class F>
void for_each_loop_pipe(CalcState& s, F&& f) {
    // Loops are visited in order and each loop's pipes in order; keep_largest_diameters relies on
    // this order.
    for (int32_t i = 1; i <= s.loop_count; ++i) {
        const int32_t n = count_of(s.loop_pipe_count(i));
        for (int32_t j = 1; j <= n; ++j) f(j, i);
    }
}

// The diameter of a designed pipe: the tentative diameter scaled by the ratio of the pipe's
// gradient to the tentative gradient, raised to the power of the law at equal flow.
float designed_diameter(Run& run, int32_t j, int32_t i, int32_t c) {
    CalcState& s = run.st;
    const float gradient =
        single_at(s.loop_pipe_head_loss(j, i) / static_cast<double>(s.loop_pipe_length(j, i)), s, j, i, "動水勾配");
    s.loop_pipe_gradient(j, i) = gradient;
    const float tentative = to_single(static_cast<double>(s.tentative_diameter(c)) / 1000);
    // The tentative gradient is scaled by 1000 like the diameter. With tentative diameter 200 and
    // gradient 5, a pipe at gradient 0.005 gives ratio 1 and keeps 0.2 m whatever the exponent.
    const double reference = static_cast<double>(s.tentative_gradient(c)) / 1000;
    if (reference == 0) fail_run(run, "計算ケース " + std::to_string(c) + " の仮勾配が 0 のため口径を決められません");
    return single_at(
        tentative * std::pow(std::fabs(static_cast<double>(gradient)) / reference, kDesignGradientExponent), s, j, i,
        "設計口径");
}

// The nominal diameter of the first row whose band holds the diameter, or the diameter.
float nominal_for(CalcState& s, float diameter) {
    const float x = in_mm(diameter);
    // Bands are in millimetres, low end inclusive and high end exclusive, and the first matching
    // row wins; a diameter outside every band is returned unchanged.
    for (int32_t k = 1; k <= s.diameter_count; ++k)
        if (s.band_min_diameter(k) <= x && x < s.band_max_diameter(k))
            return to_single(static_cast<double>(s.nominal_diameter(k)) / 1000);
    return diameter;
}

// Keeps the largest diameter over the cases: a pipe meets first the occurrences of its link
// earlier in loop order, then itself.
void keep_largest_diameters(Run& run, const LoopPipeIndex& index) {
    CalcState& s = run.st;
    for_each_loop_pipe(s, [&](int32_t j, int32_t i) {
        const float link = s.loop_pipe_link(j, i);
        float& diameter = s.loop_pipe_diameter(j, i);
        float& saved = s.loop_pipe_saved_diameter(j, i);
        // An earlier occurrence of the same link whose saved diameter does not exceed this pipe's
        // diameter gives its current diameter to this pipe's saved value and ends this pipe's
        // update.
        for (const LoopPipeRef& p : index.pipes_of_link(link)) {
            if (p.loop == i && p.pipe == j) break;  // the earlier occurrences come first
            if (s.loop_pipe_link(p.pipe, p.loop) == link && diameter >= s.loop_pipe_saved_diameter(p.pipe, p.loop)) {
                saved = s.loop_pipe_diameter(p.pipe, p.loop);
                return;
            }
        }
        // Otherwise both fields take the larger value, for example 0.15 now and 0.2 saved make
        // both 0.2.
        if (diameter <= saved) diameter = saved;
        else saved = diameter;
    });
}

}  // namespace

void select_diameters(Run& run, const LoopPipeIndex& index) {
    RoutineScope scope(run, Step::SelectDiameters);
    CalcState& s = run.st;
    const int32_t c = s.current_case;

    // Design-marked pipes start at the case's tentative diameter, converted from millimetres to
    // metres, and fixed pipes start at their given diameter; every other pipe keeps what it holds.
    for_each_loop_pipe(s, [&](int32_t j, int32_t i) {
        const float g = in_mm(s.loop_pipe_given_diameter(j, i));
        if (g == kDesignMarkMm)
            s.loop_pipe_diameter(j, i) = to_single(static_cast<double>(s.tentative_diameter(c)) / 1000);
        else if (g >= kFixedFromMm) s.loop_pipe_diameter(j, i) = s.loop_pipe_given_diameter(j, i);
    });

    balance_loops(run, index);

    for_each_loop_pipe(s, [&](int32_t j, int32_t i) {
        float d;
        // Only given diameters strictly above kFixedFromMm are kept here; all the others are
        // designed.
        if (in_mm(s.loop_pipe_given_diameter(j, i)) > kFixedFromMm) {
            d = s.loop_pipe_given_diameter(j, i);
        } else {
            d = designed_diameter(run, j, i, c);
            if (s.tentative_min_diameter > d) d = s.tentative_min_diameter;
            // A zero min_diameter turns off nominal snapping; the nonzero minimum then applies to
            // designed and fixed pipes alike.
            if (s.min_diameter != 0) d = nominal_for(s, d);
        }
        if (s.min_diameter > d) d = s.min_diameter;
        s.loop_pipe_diameter(j, i) = d;
    });

    // When the case number equals period_count the saved diameters are overwritten; any other case
    // keeps the largest.
    if (c == s.period_count) {
        for_each_loop_pipe(
            s, [&](int32_t j, int32_t i) { s.loop_pipe_saved_diameter(j, i) = s.loop_pipe_diameter(j, i); });
    } else {
        keep_largest_diameters(run, index);
    }
}

void assign_pipe_types(Run& run) {
    RoutineScope scope(run, Step::AssignPipeTypes);
    CalcState& s = run.st;

    for_each_loop_pipe(s, [&](int32_t j, int32_t i) {
        const float type = s.loop_pipe_type(j, i);
        const float d = s.loop_pipe_diameter(j, i);
        std::string& name = s.loop_pipe_type_name(j, i);
        bool found = false;
        for (int32_t t = 1; t <= s.pipe_type_count && !found; ++t) {
            if (type > 0 && static_cast<double>(type) == t) {
                name = s.pipe_type_name(t);
                found = true;
            }
        }
        // If no row number matches, the first type whose range holds the diameter is taken; if
        // none does, the name keeps its previous value.
        for (int32_t t = 1; t <= s.pipe_type_count && !found; ++t) {
            const float low = to_single(static_cast<double>(s.type_min_diameter(t)) / 1000);
            const float high = to_single(static_cast<double>(s.type_max_diameter(t)) / 1000);
            if (d >= low && high > d) {
                name = s.pipe_type_name(t);
                found = true;
            }
        }
        // The first row with the name gives the C value, and an unknown name leaves the C value
        // unchanged.
        for (int32_t t = 1; t <= s.pipe_type_count; ++t) {
            if (s.pipe_type_name(t) == name) {
                s.loop_pipe_c_value(j, i) = s.type_c_value(t);
                break;
            }
        }
        if (is_large_pvc(name, d)) s.loop_pipe_c_value(j, i) = kLargePvcCValue;
    });
}

}  // namespace zef
