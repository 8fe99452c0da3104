// A least-cost design problem from an EPANET input file (junctions, reservoirs, pipes,
// Hazen-Williams, SI flow units) and a catalogue of diameters with unit costs; the input file
// written back with the chosen diameters.
#pragma once

#include <string>
#include <vector>

#include "design/design_problem.h"

namespace zef {

struct CatalogueEntry {
    double diameter = 0;  // m
    double unit_cost = 0;
};

struct EpanetDesignInput {
    DesignProblem problem;
    std::vector<std::string> notices;  // what was read but is not used
    // Per link of the problem, the line of its [PIPES] record in the text.
    std::vector<std::size_t> pipe_lines;
    std::vector<double> pipe_roughness;
    double flow_to_si = 1;  // the file's flow unit in m3/s
};

// Reads the catalogue text: a header row, then "diameter,unit cost" rows; diameters in inches
// when the header says so, else in mm. False with `why` on bad input.
bool read_catalogue(const std::string& text, std::vector<CatalogueEntry>& entries, std::string& why);

// Reads the input file's text; every pipe takes the catalogue's sizes with its own roughness
// as C (with an empty catalogue, its own diameter as a fixed link), every junction the minimum
// pressure head `min_head` (m). False with `why` on input
// the design cannot take.
bool read_epanet_design(const std::string& text, const std::vector<CatalogueEntry>& catalogue, double min_head,
                        EpanetDesignInput& input, std::string& why);

// The input file's text with each pipe's diameter field replaced by its size in the design (mm).
std::string write_epanet_design(const std::string& text, const EpanetDesignInput& input, const Design& design);

}  // namespace zef
