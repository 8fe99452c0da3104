/*
 * Serializes one case's results as JSON for the page: the nodes, then the pipes of every loop in
 * one array, then the grade profiles made by grade_profiles. Values are converted to the report's
 * units here. Demands and flows are multiplied by 1000, and diameters and absolute gradients go
 * through thousandfold, so they are rounded to a Single as the report stores them. Nodes without a
 * row carry only their name, ground, demand and hasRow.
 */
#include "web/results_json.h"

#include <cmath>
#include <utility>

#include "export/grade_profile.h"
#include "results/case_results.h"
#include "state/numeric.h"
#include "web/json_writer.h"

namespace zef {

namespace {

// A Single in the report's units, stored as the report stores it.
float thousandfold(float v) { return to_single(static_cast<double>(v) * 1000); }

// Each profile lists its points and devices, then the two drawn lines as bare [distance, level]
// pairs.
void write_profile(JsonWriter& json, const GradeProfile& p) {
    json.begin_object();
    json.key("project").value(p.project);
    json.key("period").value(p.period);
    json.key("periodName").value(p.period_name);
    json.key("loop").value(p.loop);
    json.key("open").value(p.open);
    json.key("points").begin_array();
    for (const ProfilePoint& point : p.points) {
        json.begin_object();
        json.key("name").value(point.name);
        json.key("distance").value(point.distance);
        json.key("grade").value(point.grade);
        json.key("ground").value(point.ground);
        json.key("staticLevel").value(point.static_level);
        json.end_object();
    }
    json.end_array();
    json.key("devices").begin_array();
    for (const ProfileDevice& d : p.devices) {
        json.begin_object();
        json.key("point").value(d.point);
        json.key("pump").value(d.pump);
        json.key("headChange").value(d.head_change);
        json.end_object();
    }
    json.end_array();
    // The grade and the static level as drawn: corners [distance, level], a step at a node
    // being two corners at one distance.
    for (const auto& [key, line] : {std::pair{"gradeLine", &p.grade_line}, std::pair{"staticLine", &p.static_line}}) {
        json.key(key).begin_array();
        for (const LinePoint& c : *line) json.begin_array().value(c.distance).value(c.level).end_array();
        json.end_array();
    }
    json.end_object();
}

void write_node(JsonWriter& json, const NodeResult& n) {
    json.begin_object();
    json.key("name").value(n.name);
    json.key("groundM").value(n.ground);
    // Demand is widened to double before the factor of 1000, so it is not rounded back to a Single
    // the way diameters and gradients are.
    json.key("demandLps").value(static_cast<double>(n.demand) * 1000);
    json.key("hasRow").value(n.has_row);
    if (n.has_row) {
        const float effective = n.effective();
        json.key("gradeM").value(n.grade);
        json.key("effectiveHeadM").value(effective);
        json.key("staticHeadM").value(n.static_head());
    }
    json.end_object();
}

// DeviceKind::None gives nullptr, which write_pipe writes as JSON null.
const char* device_name(DeviceKind kind) {
    switch (kind) {
        case DeviceKind::Pump: return "pump";
        case DeviceKind::Valve: return "valve";
        case DeviceKind::None: break;
    }
    return nullptr;
}

void write_pipe(JsonWriter& json, const PipeResult& p) {
    json.begin_object();
    json.key("loop").value(p.loop);
    json.key("position").value(p.position);
    json.key("from").value(p.from);
    json.key("to").value(p.to);
    json.key("link").value(p.link);
    json.key("pipeType").value(p.type_name);
    // A diameter of 0.15 becomes 150, rounded to a Single.
    json.key("diameterMm").value(thousandfold(p.diameter));
    json.key("cValue").value(p.c_value);
    json.key("lengthM").value(p.length);
    json.key("flowLps").value(p.flow * 1000);
    json.key("velocityMps").value(p.velocity);
    // The gradient's sign is dropped and only its size is shown: 0.0025 becomes 2.5 per mille.
    json.key("gradientPerMille").value(thousandfold(std::fabs(p.gradient)));
    json.key("headLossM").value(p.head_loss);
    json.key("lossTotalM").value(p.end.loss_total);
    json.key("device");
    if (const char* device = device_name(p.device)) json.value(device);
    else json.null();
    json.key("deviceLabel").value(p.device_label);
    json.key("headChangeM").value(p.head_change);
    json.end_object();
}

}  // namespace

// The pipes of all loops go into one flat array, each one keeping its loop and position to tell it
// apart.
void write_case_results(JsonWriter& json, const ProfileSource& source, const CaseResults& results) {
    json.begin_object();
    json.key("period").value(results.period);
    json.key("name").value(results.period_name);
    json.key("nodes").begin_array();
    for (const NodeResult& n : results.nodes) write_node(json, n);
    json.end_array();
    json.key("pipes").begin_array();
    for (const LoopResult& loop : results.loops)
        for (const PipeResult& p : loop.pipes) write_pipe(json, p);
    json.end_array();
    json.key("profiles").begin_array();
    for (const GradeProfile& profile : grade_profiles(source, results)) write_profile(json, profile);
    json.end_array();
    json.end_object();
}

}  // namespace zef
