#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "context/run.h"
#include "results/case_results.h"
#include "state/numeric.h"

namespace zef {

namespace {

// Whole metres of a loop pipe's length.
float whole_metres(float length) { return std::floor(length); }

// The pipe's diameter in mm as the Single it is compared in.
float diameter_mm(const PipeResult& p) { return to_single(static_cast<double>(p.diameter) * 1000, "口径"); }

// The first nominal diameter row 1..diameter_count equal to the diameter; 0 when none.
int32_t diameter_row(const CalcState& s, float mm) {
    for (int32_t d = 1; d <= s.diameter_count; ++d)
        if (s.nominal_diameter(d) == mm) return d;
    return 0;
}

float add_single(float a, double b, const char* what) { return to_single(static_cast<double>(a) + b, what); }

float amount(float price, float length) {
    return to_single(static_cast<double>(price) * static_cast<double>(length), "金額");
}

// Lengths per diameter and pipe type: every link counts once, with the first of its loop
// pipes whose type name and diameter are in the tables; then the total.
void add_up_lengths(CalcState& s, const CaseResults& results) {
    const int32_t types = s.pipe_type_count;
    for (const std::vector<PipePlace>& places : results.links) {
        for (const PipePlace& place : places) {
            const PipeResult& p = results.pipe(place);
            const int32_t d = diameter_row(s, diameter_mm(p));
            if (d == 0) continue;
            const float metres = whole_metres(p.length);
            if (types > 0) {
                int32_t t = 0;
                while (t <= types && s.pipe_type_name(t) != p.type_name) ++t;
                if (t > types) continue;
                s.cost_length(d, t) = add_single(s.cost_length(d, t), metres, "管路長");
            } else {
                s.cost_length_untyped(0, d) = add_single(s.cost_length_untyped(0, d), metres, "管路長");
            }
            break;
        }
    }
    if (types > 0) {
        for (int32_t d = 1; d <= s.diameter_count; ++d) {
            for (int32_t t = 0; t <= types; ++t) {
                s.cost_unit_price(d, t) = s.unit_price(t, d);
                s.cost_total = add_single(s.cost_total,
                                          static_cast<double>(s.cost_unit_price(d, t)) * s.cost_length(d, t), "工事費");
            }
        }
    } else {
        for (int32_t d = 1; d <= s.diameter_count; ++d)
            for (int32_t t = 0; t <= types; ++t)
                s.cost_total = add_single(
                    s.cost_total, static_cast<double>(s.unit_price(t, d)) * s.cost_length_untyped(t, d), "工事費");
    }
}

// The rows of the breakdown: with pipe types, by type and diameter; without, by diameter.
ConstructionCost cost_of(const CalcState& s) {
    ConstructionCost cost;
    cost.total = s.cost_total;
    cost.by_type = s.pipe_type_count != 0;
    if (cost.by_type) {
        for (int32_t t = 0; t <= s.pipe_type_count; ++t) {
            for (int32_t d = 1; d <= s.diameter_count; ++d) {
                const float length = s.cost_length(d, t);
                if (!(length > 0)) continue;
                const float price = s.cost_unit_price(d, t);
                cost.rows.push_back({s.pipe_type_name(t), s.nominal_diameter(d), length, price, amount(price, length)});
            }
        }
    } else {
        for (int32_t d = 1; d <= s.diameter_count; ++d) {
            const float length = s.cost_length_untyped(0, d);
            if (!(length > 0)) continue;
            const float price = s.unit_price(0, d);
            cost.rows.push_back({std::string(), s.nominal_diameter(d), length, price, amount(price, length)});
        }
    }
    return cost;
}

}  // namespace

void add_construction_cost(Run& run, CaseResults& results) {
    RoutineScope scope(run, Step::ConstructionCost);
    CalcState& s = run.st;
    if (s.current_case >= 2) return;
    s.cost_length.create(s.diameter_count, s.pipe_type_count);
    s.cost_unit_price.create(s.diameter_count, s.pipe_type_count);
    s.cost_length_untyped.create(s.pipe_type_count, s.diameter_count);
    add_up_lengths(s, results);
    results.cost = cost_of(s);
}

void release_cost_tables(CalcState& s) {
    s.cost_length.release();
    s.cost_unit_price.release();
    s.cost_length_untyped.release();
}

}  // namespace zef
