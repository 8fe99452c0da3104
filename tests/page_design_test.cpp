// The page's least-cost design (src/web): the terminal's design of the same data file and seed,
// its progress and stop, and the causes of a design that cannot be made.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "design/project_design.h"
#include "results/case_results.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"
#include "web/page_design.h"

namespace {

namespace fs = std::filesystem;
using namespace zef;

const std::string kSample = zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");

class PageDesign : public zef::testing::InScratchFolderTest {
protected:
    PageDesign() : InScratchFolderTest("zef_page_design_") {}

    static PageDesignRequest request(double min_head) {
        PageDesignRequest r;
        r.data = kSample;
        r.min_head = min_head;
        r.seed = 3;
        r.max_evaluations = 4000;
        return r;
    }

    // The data file calculated in a folder of its own under the test's.
    static ProjectCalculation calculate(const std::string& folder, const std::string& bytes) {
        fs::create_directories(folder);
        const std::string path = folder + "/RAV.DAT";
        std::ofstream(path, std::ios::binary) << bytes;
        ProjectCalculation calc;
        std::string why;
        EXPECT_TRUE(calculate_project(path, calc, why)) << why;
        return calc;
    }

    // The lowest effective head of the nodes with a demand whose head the diameters decide (not
    // the source, nor a reducing valve's node), over every period.
    static float lowest_head(const ProjectCalculation& calc) {
        float lowest = 1e30f;
        auto at_valve = [&](const std::string& name) {
            return std::any_of(calc.pressure_nodes.begin(), calc.pressure_nodes.end(),
                               [&](const auto& p) { return p.first == name && p.second != 0; });
        };
        for (const CaseResults& c : calc.cases)
            for (const NodeResult& n : c.nodes)
                if (n.has_row && n.demand > 1e-9f && n.name != c.nodes.front().name && !at_valve(n.name))
                    lowest = std::min(lowest, n.effective());
        return lowest;
    }

    // The terminal's `zef --design` of the sample in the folder `folder` on one thread.
    zef::testing::ZefResult terminal(const std::string& folder, const std::string& min_head) {
        fs::create_directories(dir_ / folder);
        std::ofstream(dir_ / folder / "RAV.DAT", std::ios::binary) << kSample;
        return zef::testing::run_zef(
            dir_ / folder, "--design RAV.DAT --min-head " + min_head + " --seed 3 --evaluations 4000 --threads 1");
    }
};

// A minimum head above the rule design's lowest: the page's design is the terminal's (the same
// data file bytes for the same seed), costs less than the rule's, and its own calculation
// meets the head everywhere; the links' costs add up to the totals' difference.
TEST_F(PageDesign, GivesTheTerminalsCheaperCheckedDesign) {
    const ProjectCalculation rule = calculate("rule", kSample);
    const std::string head = fmt::format("{:.3f}", lowest_head(rule) + 0.3);
    const double min_head = std::stod(head);
    ASSERT_LT(lowest_head(rule), min_head);

    std::vector<std::pair<long, double>> seen;
    PageDesignRequest req = request(min_head);
    req.on_progress = [&](long evaluations, double cost) { seen.emplace_back(evaluations, cost); };
    const PageDesignResult page = design_for_page(req);
    ASSERT_EQ(page.status, 0) << page.cause;
    EXPECT_EQ(seen, page.progress);
    ASSERT_FALSE(page.progress.empty());
    for (size_t k = 1; k < page.progress.size(); ++k) {
        EXPECT_GE(page.progress[k].first, page.progress[k - 1].first);
        EXPECT_LE(page.progress[k].second, page.progress[k - 1].second);
    }
    EXPECT_EQ(page.progress.back().first, page.design.evaluations);
    EXPECT_FALSE(page.report.empty());
    for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "rule");  // nothing left

    const zef::testing::ZefResult term = terminal("terminal", head);
    ASSERT_EQ(term.status, 0) << term.err;
    EXPECT_EQ(page.design.data_bytes, zef::testing::read_file((dir_ / "terminal" / "RAV_最適.DAT").string()));
    EXPECT_EQ(page.report, zef::testing::read_file((dir_ / "terminal" / "設計結果.txt").string()));

    const ProjectCalculation best = calculate("best", page.design.data_bytes);
    EXPECT_GE(lowest_head(best) + 1e-4f, min_head);
    EXPECT_EQ(page.design.best_cost, best.cost_total);
    EXPECT_EQ(page.design.rule_cost, rule.cost_total);
    EXPECT_LT(page.design.best_cost, page.design.rule_cost);

    ASSERT_FALSE(page.design.links.empty());
    const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        std::istringstream in(kSample);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }();
    double saving = 0;
    for (const DesignedLink& l : page.design.links) {
        // The link's record names its nodes and reads the rule's 1 mm.
        ASSERT_GT(l.line, 0);
        ASSERT_LE(l.line, static_cast<int>(lines.size()));
        const std::string& record = lines[static_cast<size_t>(l.line - 1)];
        EXPECT_NE(record.find(l.from), std::string::npos) << record;
        EXPECT_NE(record.find(l.to), std::string::npos) << record;
        EXPECT_GT(l.rule_cost, 0);
        EXPECT_GT(l.best_cost, 0);
        // Its diameter fields, for the page to apply the design as edits.
        ASSERT_FALSE(l.fields.empty());
        for (const auto& [section, row, field] : l.fields) {
            EXPECT_EQ(section, static_cast<int>(Section::Topology));
            EXPECT_GE(field, 5);
            EXPECT_LE(field, 7);
        }
        saving += l.rule_cost - l.best_cost;
    }
    EXPECT_NEAR(saving, page.design.rule_cost - page.design.best_cost, 1.0);

    // The reply: the designed data file and the report as its parts.
    const PageReply reply = page_design_reply(page);
    EXPECT_NE(reply.json.find("\"status\":0"), std::string::npos);
    EXPECT_NE(reply.json.find(fmt::format("\"links\":[{{\"from\":\"{}\"", page.design.links.front().from)),
              std::string::npos)
        << reply.json;
    ASSERT_EQ(reply.parts.size(), 2u);
    EXPECT_EQ(reply.parts[0], std::make_pair(std::string("data"), page.design.data_bytes));
    EXPECT_EQ(reply.parts[1], std::make_pair(std::string("report"), page.report));
}

// Stopped after the first batch: the best design so far, written and checked by the
// calculation, after fewer evaluations than the whole search.
TEST_F(PageDesign, StopKeepsTheBestDesignSoFar) {
    const double min_head = lowest_head(calculate("rule", kSample));
    PageDesignRequest req = request(min_head);
    int asked = 0;
    req.stop = [&] { return ++asked >= 1; };
    const PageDesignResult stopped = design_for_page(req);
    ASSERT_EQ(stopped.status, 0) << stopped.cause;
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(stopped.progress.size(), 2u);  // the first batch, and the result
    EXPECT_LT(stopped.design.evaluations, 200);
    if (std::isfinite(stopped.progress.front().second)) {
        EXPECT_LE(stopped.progress.back().second, stopped.progress.front().second);
    }
    const ProjectCalculation best = calculate("stopped", stopped.design.data_bytes);
    EXPECT_GE(lowest_head(best) + 1e-4f, min_head);
    EXPECT_EQ(stopped.design.best_cost, best.cost_total);

    const PageDesignResult whole = design_for_page(request(min_head));
    ASSERT_EQ(whole.status, 0) << whole.cause;
    EXPECT_GT(whole.design.evaluations, stopped.design.evaluations);
    EXPECT_LE(whole.design.best_cost, stopped.design.best_cost);
}

// The page stops a search by ending its worker; the best design it was last told of, given as
// the start, is finished without a search into the data file that the stopped search itself
// would have written. A start that is not a design of this file is refused.
TEST_F(PageDesign, FinishesAStoppedSearchFromTheBestDesignItWasToldOf) {
    const double min_head = lowest_head(calculate("rule", kSample));
    PageDesignRequest req = request(min_head);
    std::vector<int> told;
    double told_cost = 0;
    int improvements = 0;
    req.on_improved = [&](const std::vector<int>& design, double cost) {
        if (improvements++) {
            EXPECT_LT(cost, told_cost);
        }
        told = design;
        told_cost = cost;
    };
    int batches = 0;
    req.stop = [&] { return ++batches >= 5; };
    const PageDesignResult stopped = design_for_page(req);
    ASSERT_EQ(stopped.status, 0) << stopped.cause;
    ASSERT_GT(improvements, 1);

    PageDesignRequest finish = request(min_head);
    finish.start = told;
    const PageDesignResult finished = design_for_page(finish);
    ASSERT_EQ(finished.status, 0) << finished.cause;
    EXPECT_EQ(finished.design.evaluations, 1);
    EXPECT_EQ(finished.design.data_bytes, stopped.design.data_bytes);
    EXPECT_EQ(finished.design.best_cost, stopped.design.best_cost);

    for (std::vector<int> wrong : {std::vector<int>(told.begin(), told.end() - 1), std::vector<int>(told.size(), -1)}) {
        finish.start = wrong;
        const PageDesignResult refused = design_for_page(finish);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.cause.find("途中の設計がこのデータファイルの管路に合いません"), std::string::npos)
            << refused.cause;
    }
}

// A minimum head that no diameter gives: the terminal's cause, and nothing left in the folder.
TEST_F(PageDesign, GivesTheTerminalsCauseOfAnInfeasibleProject) {
    const PageDesignResult page = design_for_page(request(30));
    EXPECT_EQ(page.status, 1);
    EXPECT_NE(page.cause.find("節点 3 に必要な水位"), std::string::npos) << page.cause;
    EXPECT_TRUE(page.design.data_bytes.empty());
    EXPECT_TRUE(fs::is_empty(dir_));
    const zef::testing::ZefResult term = terminal("terminal", "30");
    EXPECT_EQ(term.status, 1);
    EXPECT_EQ(term.err, "zef: " + page.cause + "\n");
}

}  // namespace
