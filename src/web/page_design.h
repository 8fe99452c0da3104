// The page's least-cost design of the data file: the design of `zef --design`, on the data
// file's bytes, with its progress and a stop that keeps the best design so far.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "design/project_design.h"
#include "web/page_run.h"

namespace zef {

struct PageDesignRequest {
    std::string file_name = "RAV.DAT";  // the data file's name, without folders
    std::string data;                   // the data file's bytes
    double min_head = 0;                // m, every node with a demand
    double max_velocity = 0;            // m/s; 0 for none
    std::uint64_t seed = 1;
    long max_evaluations = 50000;
    double time_limit = 0;  // seconds; 0 for none
    // After each batch of evaluations: the evaluations so far and the best cost so far
    // (infinity before the search has a design that meets every constraint).
    std::function<void(long evaluations, double best_cost)> on_progress;
    // Asked after each batch; true ends the search with the best design so far.
    std::function<bool()> stop;
    // Each new best design that meets every constraint: one size index a link of the problem.
    std::function<void(const std::vector<int>& design, double cost)> on_improved;
    // A design that on_improved gave, to finish with instead of searching (non-empty): the page
    // stops a search by ending its worker and finishes from the best design it was told of.
    std::vector<int> start;
};

struct PageDesignResult {
    int status = 0;     // 0 designed, 1 failed
    std::string cause;  // of a failure, as the terminal gives it
    ProjectDesignResult design;
    std::vector<std::pair<long, double>> progress;  // evaluations, best cost
    std::string report;                             // 設計結果.txt's bytes
};

// Designs the data file in the current folder, on one thread, and removes the data file and
// what the design wrote beside it afterwards.
PageDesignResult design_for_page(const PageDesignRequest& request);

// The result as the page's module hands it over: JSON {status, cause, ruleCost, bestCost,
// repairs, evaluations, links: [{from, to, line, ruleDiameter, bestDiameter, ruleCost,
// bestCost, fields: [[section, row, field]]}], progress: [[evaluations, best cost or null]]}, and the parts "data" (the
// designed data file's bytes, as `zef --design` writes <name>_最適.DAT) and "report" (設計結果.txt).
PageReply page_design_reply(PageDesignResult result);

}  // namespace zef
