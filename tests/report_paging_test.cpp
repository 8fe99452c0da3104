// Paging of the reports on generated chain networks: node 1 feeds node 2, node 2 feeds
// node 3, and so on, walked as one open path, so that the number of nodes, links and rows
// of the days table is whatever a case needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::TestRun;

namespace {

struct ChainShape {
    int nodes = 10;
    bool designed = false;
    int report_form = 1;
    int days_table = 0;
};

std::string chain_project(const ChainShape& c) {
    std::string t;
    auto line = [&](const std::string& s) { t += s + "\n"; };
    line("制御");
    line("*");
    line(" 1, 3, 0, " + std::string(c.designed ? "0" : "1") + ", 50, " + (c.designed ? "75" : "0") + ", 0, " +
         std::to_string(c.report_form) + ", " + std::to_string(c.days_table) + ", 0, 0, 1");
    line("一般");
    line("*");
    line(" 0.001, 65, 61.5, 0, 0, 0");
    line("需要");
    line("*");
    line(" 1, 0, 0, 1");
    for (const char* soil : {"壌土", "120", "20", "16"}) {
        line("土壌");
        line("*");
        line(soil);
    }
    line("事業名");
    line("*");
    line("試験地区");
    line("普通期");
    for (const char* type : {"PVC", "140", "0", "2000"}) {
        line("管種");
        line("*");
        line(type);
    }
    line("口径");
    line("*");
    line(" 100, 5000, 4000");
    line(" 150, 8000, 7000");
    line(" 200, 12000, 11000");
    if (c.designed) {
        for (const char* row : {" 0, 125, 175", " 125, 175, 2000", " 150", " 5.0"}) {
            line("設計");
            line("*");
            line(row);
        }
    }
    line("接続");
    line("*");
    const std::string diameter = c.designed ? "1" : "150";
    for (int n = 1; n <= c.nodes; ++n) {
        const bool last = n == c.nodes;
        line(std::to_string(n) + "," + (last ? "" : std::to_string(n + 1)) + ",,," + (last ? "0" : diameter) + ",0,0," +
             (last ? "0" : "100") + ",0,0,0,0,0," + (n == 1 ? "0" : "1") + "," + (last ? "0" : "1"));
    }
    line("E,,,,0,0,0,0,0,0,0,0,0,0,0");
    line("管網");
    line("*");
    std::string path;
    for (int n = 1; n <= c.nodes; ++n) path += (n > 1 ? "," : "") + std::to_string(n);
    line(path);
    line("E");
    line("節点");
    line("*");
    for (int n = 1; n <= c.nodes; ++n) line(std::to_string(n) + "," + (n == 1 ? "0" : "1000") + ",10,0,1");
    return t;
}

// A project whose nodes 1..n form a chain with `links` links in all: every node leads to
// the next one and, from node 1 on, as many as needed also to the node after it. Only the
// first five nodes stand in the loop list, as an open path.
std::string wide_project(int links) {
    const int n = 252;
    std::vector<std::vector<int>> next(n + 1);
    for (int i = 1; i < n; ++i) next[i].push_back(i + 1);
    for (int i = 1, extra = links - (n - 1); extra > 0 && i + 2 <= n; ++i, --extra) next[i].push_back(i + 2);
    std::vector<int> in(n + 1, 0);
    for (int i = 1; i <= n; ++i)
        for (int t : next[i]) ++in[t];
    std::string t = chain_project({.nodes = 2});
    std::string topology;
    for (int i = 1; i <= n; ++i) {
        std::string rec = std::to_string(i);
        for (int b = 0; b < 3; ++b)
            rec += "," + (b < static_cast<int>(next[i].size()) ? std::to_string(next[i][b]) : "");
        for (int b = 0; b < 3; ++b) rec += std::string(",") + (b < static_cast<int>(next[i].size()) ? "150" : "0");
        for (int b = 0; b < 3; ++b) rec += std::string(",") + (b < static_cast<int>(next[i].size()) ? "100" : "0");
        rec += ",0,0,0," + std::to_string(in[i]) + "," + std::to_string(next[i].size());
        topology += rec + "\n";
    }
    std::string areas;
    for (int i = 1; i <= n; ++i) areas += std::to_string(i) + "," + (i == 1 ? "0" : "1000") + ",10,0,1\n";
    // Replace the two-node chain's topology, loop list and node data.
    const size_t at = t.find("接続\n*\n");
    t.erase(at);
    t += "接続\n*\n" + topology + "E,,,,0,0,0,0,0,0,0,0,0,0,0\n管網\n*\n1,2,3,4,5\nE\n節点\n*\n" + areas;
    return t;
}

class ReportPaging : public zef::testing::ScratchFolderTest {
protected:
    ReportPaging() : ScratchFolderTest("zef_paging_") {}

    RunOutcome run_text(TestRun& t, const std::string& text) {
        std::ofstream(dir_ / "chain.dat", std::ios::binary) << text;
        t.st.data_file_path = (dir_ / "chain.dat").string();
        t.run.report.path = (dir_ / "出力結果.txt").string();
        return run_calculation(t.run);
    }

    // Runs the project; returns the report's lines (UTF-8, without line ends).
    std::vector<std::string> run(TestRun& t, const ChainShape& shape) {
        EXPECT_EQ(run_text(t, chain_project(shape)), RunOutcome::Completed) << t.ui.lines.back();
        std::string text = cp932_to_utf8(zef::testing::read_file(t.run.report.path));
        std::vector<std::string> lines;
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
};

std::vector<size_t> find_all(const std::vector<std::string>& lines, const std::string& part) {
    std::vector<size_t> at;
    for (size_t k = 0; k < lines.size(); ++k)
        if (lines[k].find(part) != std::string::npos) at.push_back(k);
    return at;
}

// The upstream names of the entries of a line of the screen listing ("　" starts an entry).
std::vector<std::string> screen_upstream_names(const std::string& line) {
    std::vector<std::string> names;
    const std::string mark = "　";
    for (size_t at = line.find(mark); at != std::string::npos; at = line.find(mark, at + mark.size())) {
        std::string name = line.substr(at + mark.size(), 5);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

// The upstream names of the entries of a printed listing row (7 or 5 spaces before each).
std::vector<std::string> printed_upstream_names(const std::string& line) {
    std::vector<std::string> names;
    for (size_t at = 7; at + 5 <= line.size(); at += 32) {
        std::string name = line.substr(at, 5);
        name.erase(name.find_last_not_of(' ') + 1);
        names.push_back(name);
    }
    return names;
}

const std::string kScreenHeading = "   節   点   口径   水頭   節   点  　口径   水頭   節   点   口径   水頭";

TEST_F(ReportPaging, NodeTableOf31NodesHasTwoHeadingBlocks) {
    TestRun t;
    auto lines = run(t, {.nodes = 31, .report_form = 1});
    auto captions = find_all(lines, "［節 点 デ - タ］");
    ASSERT_EQ(captions.size(), 2u);
    // Rows 1 to 30 under the first block, row 31 alone under the second.
    EXPECT_EQ(lines[captions[0] + 7].substr(0, 14), "         1    ");
    EXPECT_EQ(lines[captions[1] - 8].substr(0, 14), "         30   ");
    EXPECT_EQ(lines[captions[1] + 7].substr(0, 14), "         31   ");
    EXPECT_EQ(lines[captions[1] + 8], "");
    // The pipe table's 30 links fill one page exactly.
    EXPECT_EQ(find_all(lines, "［管 路 デ - タ］").size(), 1u);
}

TEST_F(ReportPaging, DiameterStudyScreensAndPages) {
    struct Case {
        int links;
        size_t screens;
        std::vector<std::vector<std::string>> first_rows;  // row 1 of each screen
        std::vector<std::string> page_row_1;
        std::vector<std::string> page_row_34;
    };
    const Case cases[] = {
        {100, 2, {{"1", "31", "61"}, {"91"}}, {"1", "35", "69"}, {"34", "68"}},
        {90, 2, {{"1", "31", "61"}, {}}, {"1", "35", "69"}, {"34", "68"}},
        {20, 1, {{"1"}}, {"1"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.links) + " links");
        TestRun t;
        auto report = run(t, {.nodes = c.links + 1, .designed = true, .report_form = 5});
        const auto& log = t.ui.transcript;
        auto headings = find_all(log, kScreenHeading);
        ASSERT_EQ(headings.size(), c.screens);
        for (size_t p = 0; p < c.screens; ++p) {
            EXPECT_EQ(screen_upstream_names(log[headings[p] + 1]), c.first_rows[p]);
            // Each screen has its 30 rows, two empty lines and the question.
            EXPECT_EQ(log[headings[p] + 33], "[dialog] 処理を続行しますか。");
        }
        if (c.links == 90) {
            for (size_t r = 1; r <= 30; ++r) EXPECT_EQ(log[headings[1] + r], "");
        }
        auto pages = find_all(report, "口　径　検　討　用");
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(printed_upstream_names(report[pages[0] + 5]), c.page_row_1);
        EXPECT_EQ(printed_upstream_names(report[pages[0] + 38]), c.page_row_34);
        EXPECT_EQ(report[pages[0] + 39], "");
    }
}

TEST_F(ReportPaging, DiameterStudyHoldsAtMost500Links) {
    // The capacity counts every link, also those that stand in no loop.
    TestRun fits;
    EXPECT_EQ(run_text(fits, wide_project(500)), RunOutcome::Completed) << fits.ui.lines.back();
    TestRun over;
    ASSERT_EQ(run_text(over, wide_project(501)), RunOutcome::Failed);
    const std::string& cause = over.ui.lines[over.ui.lines.size() - 1];
    EXPECT_NE(cause.find("区間数 501 が口径検討用の区間の上限 500 を超えています。501 本目の区間は節点 251 から"
                         "（データファイル「"),
              std::string::npos)
        << cause;
    EXPECT_NE(cause.find("ケース 1"), std::string::npos) << cause;
}

TEST_F(ReportPaging, DaysTableBlocksOf68Rows) {
    struct Case {
        int rows;
        size_t pages;
        std::string first_line_right;  // the right half of line 1 starts with this name
    };
    const Case cases[] = {{40, 1, "36"}, {68, 2, "36"}, {34, 1, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        TestRun t;
        auto report = run(t, {.nodes = c.rows + 1, .report_form = 5, .days_table = 1});
        auto headings = find_all(report, "日 数 別 給 水 量 一 覧 表");
        ASSERT_EQ(headings.size(), c.pages);
        // Row 1 is node 2 (node 1 has no area), 63 characters; row 35 (node 36) stands
        // beside it.
        const std::string& first = report[headings[0] + 6];
        EXPECT_EQ(first.substr(0, 14), "         2    ");
        if (c.first_line_right.empty()) {
            EXPECT_EQ(char_count(first), 63u);
        } else {
            EXPECT_EQ(char_substr(first, 63, 18), std::string(13, ' ') + c.first_line_right + "   ");
        }
        if (c.pages == 2) {
            // The second block has no row: its page is the heading and 34 empty lines.
            for (size_t r = 6; r < 40; ++r) EXPECT_EQ(report[headings[1] + r], "");
            EXPECT_EQ(report.size(), headings[1] + 40);
        }
    }
}

}  // namespace
