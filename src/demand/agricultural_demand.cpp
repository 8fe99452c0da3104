#include "demand/agricultural_demand.h"

#include <cmath>
#include <string>

#include "context/progress_log.h"
#include "context/run.h"
#include "state/hydraulic_rules.h"
#include "state/numeric.h"

namespace zef {

namespace {

std::string demand_of(const CalcState& s, int32_t i) { return "節点 " + s.node_label(i) + " の需要量"; }

// The soil type of node i when it is one of the soil types 1..soil_type_count, else 0:
// a node whose soil number matches none of them gets no irrigation demand.
int32_t soil_of(const CalcState& s, int32_t i) {
    const float soil = s.node_soil(i);
    for (int32_t k = 1; k <= s.soil_type_count; ++k)
        if (soil == static_cast<float>(k)) return k;
    return 0;
}

// Irrigation demand of node i for a water requirement depth (mm/day), m3/s: L/s divided by
// the irrigation factor, rounded half up to 0.01 L/s.
double irrigation_demand(Run& run, float depth, int32_t i) {
    const CalcState& s = run.st;
    if (s.irrigation_factor == 0.0f)
        fail_run(run, "節点 " + s.node_label(i) + " の需要量を求められません: 散水係数が 0 です");
    const double litres = static_cast<double>(depth) * s.node_area(i) / 86400.0 / s.irrigation_factor;
    return checked_double(std::floor(litres * 100.0 + 0.5) / 100000.0, [&] { return demand_of(s, i); });
}

}  // namespace

void compute_agricultural_demand(Run& run) {
    RoutineScope scope(run, Step::AgriculturalDemand);
    CalcState& s = run.st;
    const int32_t nodes = count_of(s.node_count);
    const int32_t p = s.current_case;

    s.node_puddling_flow.create(nodes);
    s.node_management_flow.create(nodes);
    s.node_normal_flow.create(nodes);
    s.node_misc_flow.create(nodes);
    for (int32_t i = 1; i <= nodes; ++i) s.node_demand(i) = 0.0f;

    if (s.flow_input_kind == 1) {
        // Flows given per period in L/s.
        for (int32_t i = 1; i <= nodes; ++i)
            s.node_demand(i) =
                to_single(static_cast<double>(s.node_period_flow(p, i)) / 1000.0, [&] { return demand_of(s, i); });
    } else {
        for (int32_t i = 1; i <= nodes; ++i) {
            const int32_t soil = soil_of(s, i);
            if (soil == 0) continue;
            double q;
            if (p == 1) {
                q = irrigation_demand(run, s.normal_depth(soil), i);
                s.node_normal_flow(i) = q;
            } else if (s.management_mode != 1 || static_cast<double>(p) > s.node_day(i)) {
                // Management mode 1 leaves the days before the node's puddling day dry.
                q = irrigation_demand(run, s.management_depth(soil), i);
                s.node_management_flow(i) = q;
            } else {
                continue;
            }
            s.node_demand(i) = to_single(q, [&] { return demand_of(s, i); });
        }
        if (p != 1) {
            for (int32_t i = 1; i <= nodes; ++i) {
                const int32_t soil = soil_of(s, i);
                if (soil == 0 || s.node_day(i) != static_cast<float>(p)) continue;
                const double q = irrigation_demand(run, s.puddling_depth(soil), i);
                s.node_puddling_flow(i) = q;
                s.node_demand(i) = to_single(q, [&] { return demand_of(s, i); });
            }
        }
    }

    if (s.misc_category_count != 0) {
        // m3/day to m3/s, rounded half up to 0.00001 m3/s.
        for (int32_t i = 1; i <= nodes; ++i) {
            const double m =
                std::floor(static_cast<double>(s.node_misc_supply(i)) / 86400.0 * 100000.0 + 0.5) / 100000.0;
            s.node_misc_flow(i) = checked_double(m, [&] { return demand_of(s, i); });
            s.node_demand(i) = to_single(static_cast<double>(s.node_demand(i)) + m, [&] { return demand_of(s, i); });
        }
    }

    for (int32_t i = 1; i <= nodes; ++i) {
        // A secondary source feeds its inflow in at its node; the last source named there decides.
        for (int32_t k = 1; k <= s.sub_source_count; ++k)
            if (s.sub_source_node(k) == s.node_label(i))
                s.node_demand(i) =
                    to_single(-static_cast<double>(s.sub_source_flow(p, k)) / 1000.0, [&] { return demand_of(s, i); });
        // No node takes exactly nothing: the distribution needs a flow at every node.
        if (s.node_demand(i) == 0.0f) s.node_demand(i) = kNoDemand;
    }

    s.outflow_log_kind = 2;
    s.total_outflow = 0;
}

}  // namespace zef
