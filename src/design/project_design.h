// Least-cost design of a Zef project: the problem from the project as its own calculation
// reads it (the rule design's run gives the network, the demands of every period, the heads
// and the price table), the search, the data file written back with only the designed
// diameters changed, the check of the written file by the calculation, and the report.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "design/design_search.h"
#include "io/data_file.h"
#include "results/case_results.h"

namespace zef {

// One run of the project's calculation: the results of every final-pass case and what the
// design needs from the state.
struct ProjectCalculation {
    std::vector<CaseResults> cases;
    std::vector<FieldRecord> fields;
    float low_water_level = 0;
    std::string project_name;
    float min_diameter = 0;  // m; the smallest diameter the calculation lets a pipe have, 0 = none
    float cost_total = 0;
    std::vector<float> nominal_mm;               // price table rows
    std::vector<std::vector<float>> unit_price;  // [type][row], type 0 = none
    std::vector<std::string> type_name;          // [type]
    std::vector<float> type_min_mm, type_max_mm, type_c;
    std::vector<std::pair<std::string, float>> pressure_nodes;  // name, change (m)
    int sub_sources = 0;
};

// Runs the calculation of `data_file` without a report; false with the cause in `why`.
bool calculate_project(const std::string& data_file, ProjectCalculation& calc, std::string& why);

struct ProjectDesignSettings {
    double min_head = 0;                          // m, every node with a demand
    std::map<std::string, double> node_min_head;  // per node, overriding min_head
    double max_velocity = 0;
    DesignSearchSettings search;
};

struct DesignedLink {
    std::string from, to;
    int line = 0;  // the data file's line of the link's diameter field in the topology
    // Its diameter fields in the topology (a link may be given more than once): section, row, field.
    std::vector<std::array<int, 3>> fields;
    float rule_mm = 0, best_mm = 0;
    // The link's construction cost at each diameter: whole metres at the price table's unit
    // price (0 where the table has no price for it).
    double rule_cost = 0, best_cost = 0;
};

struct ProjectDesignResult {
    std::string data_out;    // the written data file
    std::string data_bytes;  // its bytes
    std::string report;      // the written report
    long evaluations = 0;    // hydraulic evaluations of the search
    float rule_cost = 0, best_cost = 0;
    std::vector<DesignedLink> links;
    int repairs = 0;
};

// Reads `NODE,METRES` rows; false with `why` on bad input.
bool read_min_head_file(const std::string& text, std::map<std::string, double>& heads, std::string& why);

// Designs the project; false with the cause (infeasibility names the nodes) in `why`.
bool design_project(const std::string& data_file, const ProjectDesignSettings& settings, ProjectDesignResult& result,
                    std::string& why);

}  // namespace zef
