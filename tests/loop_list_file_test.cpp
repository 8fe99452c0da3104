// The data file with its loop list made from the topology: the bytes it keeps, the counts it
// mends, what it refuses, and the calculation of the file it writes against the hand-written one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "driver/loop_list_file.h"
#include "driver/run_driver.h"
#include "io/text_codec.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "support/generated_project.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"
#include "web/page_check.h"
#include "web/page_loops.h"

namespace zef {
namespace {

namespace fs = std::filesystem;

std::string sample() { return testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT"); }

// The sample's loop list as the generator writes it: the main, the two loops, then the branches,
// longest first.
const std::string kSampleList =
    "1,2\n\n2,3,6,5,2\n\n3,4,7,6,3\n\n7,10,14,18,20\n\n4,8,12,16\n\n5,9,13,17\n\n10,15,19\n\n7,11\nE";

// The text from the first entry of the loop list to its "E".
std::pair<size_t, size_t> list_span(const std::string& text) {
    const size_t begin = text.find("\n*\n", text.find("１９．管網構成")) + 3;
    return {begin, text.find("\nE\n", begin) + 2};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

std::string with_crlf(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

class LoopListFileTest : public testing::ScratchFolderTest {
protected:
    LoopListFileTest() : ScratchFolderTest("zef_loops_") {}

    std::string write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir_ / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    std::vector<Finding> check(const std::string& path) {
        QuietUi ui;
        zef::Run run(ui);
        run.st.data_file_path = path;
        return check_data_file(run);
    }
};

// The sample with a loop list in another order and wrong counts, as UTF-8 with LF and as CP932
// with CR LF: the list and the counts are written anew, every other byte kept.
TEST_F(LoopListFileTest, KeepsEveryOtherByte) {
    const std::string original = sample();
    const auto [begin, end] = list_span(original);
    std::string expected = original;
    expected.replace(begin, end - begin, kSampleList);
    // Node 6 ends two links; node 7 has two branches: its row in the sample is
    // " 7,10,11,  , 300,   1,   0,  120,  130,    0, 3, 0, 0, 2, 2".
    std::string broken = replaced(original, " 6, 7,  ,  ,   1,   0,   0,  230,    0,    0, 0, 0, 0, 2, 1",
                                  " 6, 7,  ,  ,   1,   0,   0,  230,    0,    0, 0, 0, 0, 1, 1");
    broken = replaced(broken, "0, 3, 0, 0, 2, 2\n", "0, 3, 0, 0, 2,  \n");
    broken.replace(begin, end - begin, "2,3,6,5,2\n\n1,2\n\n3,4,7,6,3\nE");
    for (const bool cp932 : {false, true}) {
        SCOPED_TRACE(cp932 ? "CP932, CR LF" : "UTF-8, LF");
        auto encoded = [&](const std::string& text) { return cp932 ? utf8_to_cp932(with_crlf(text)) : text; };
        const LoopListFile file = make_loop_list_file(write("broken.dat", encoded(broken)));
        ASSERT_FALSE(file.refused()) << file.refusal.message;
        EXPECT_EQ(file.bytes, encoded(expected));
        EXPECT_TRUE(file.list_changed);
        EXPECT_EQ(file.closed, 2);
        EXPECT_EQ(file.open, 6);
        EXPECT_EQ(file.entries, 38);
        ASSERT_EQ(file.counts.size(), 2u);
        EXPECT_EQ(file.counts[0].node, "6");
        EXPECT_STREQ(file.counts[0].field, "入");
        EXPECT_EQ(file.counts[0].was, "1");
        EXPECT_EQ(file.counts[0].now, 2);
        EXPECT_EQ(file.counts[1].node, "7");
        EXPECT_STREQ(file.counts[1].field, "出");
        EXPECT_EQ(file.counts[1].was, "");
        EXPECT_EQ(file.counts[1].now, 2);
        // The splices make the file from the bytes given.
        std::string applied = encoded(broken);
        for (auto it = file.splices.rbegin(); it != file.splices.rend(); ++it)
            applied.replace(it->begin, it->end - it->begin, it->bytes);
        EXPECT_EQ(applied, file.bytes);
        EXPECT_TRUE(check(write("made.dat", file.bytes)).empty());
        EXPECT_FALSE(check(write("broken.dat", encoded(broken))).empty());
    }

    // A file that needs nothing is written as it is.
    const std::string path = write("made.dat", expected);
    const LoopListFile again = make_loop_list_file(path);
    EXPECT_FALSE(again.list_changed);
    EXPECT_TRUE(again.splices.empty());
    EXPECT_EQ(again.bytes, expected);
    // The counts alone leave the list as it is.
    const LoopListFile counts = make_loop_list_file(write("broken.dat", broken), LoopListScope::CountsOnly);
    EXPECT_TRUE(counts.loops.empty());
    EXPECT_EQ(counts.counts.size(), 2u);
    EXPECT_EQ(counts.bytes.find("2,3,6,5,2\n\n1,2"), broken.find("2,3,6,5,2\n\n1,2"));
}

TEST_F(LoopListFileTest, RefusesWithTheCauseAtItsLine) {
    const std::string original = sample();
    const auto [begin, end] = list_span(original);
    auto line_of = [&](const std::string& text, const std::string& what) {
        const size_t at = text.find(what);
        return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n'));
    };
    std::string no_end = original;
    no_end.replace(begin, end - begin, "1,2\n\n2,3,6,5,2");  // the list runs on into the node data
    const std::string unreached = replaced(original, "20,  ,  ,  ,   0,", "20,21,  ,  ,   1,");
    const std::string cut_off = replaced(original, " 9,13,  ,  ,   1,", " 9,13,  ,  ,   x,");
    const std::string cut_short = original.substr(0, original.find(" 9,13,"));
    struct Case {
        const char* what;
        std::string text;
        int line;
        std::string section, cause;
    };
    const Case cases[] = {
        {"a list without its E", no_end, line_of(no_end, "２０．節点データ") + 2, "管網構成",
         "管網構成の終わりの E より前に区切りの「*」があります"},
        {"a link to no node", unreached, line_of(unreached, "20,21,"), "管路構成",
         "節点「20」の後続点 1「21」は管路構成にない節点です"},
        {"a node cut off", cut_off, line_of(cut_off, "13,17,"), "管路構成",
         "節点「13」には水源の節点「1」からどの管路もつながっていません"},
        {"a topology the reader refuses", cut_short, line_of(cut_short, " 8,12,"), "管路構成", "ファイルの終わり"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopListFile file = make_loop_list_file(write("plan.dat", c.text));
        ASSERT_TRUE(file.refused());
        EXPECT_EQ(file.refusal.line, c.line);
        EXPECT_EQ(file.refusal.section, c.section);
        EXPECT_NE(file.refusal.message.find(c.cause), std::string::npos) << file.refusal.message;
        EXPECT_TRUE(file.bytes.empty());
        EXPECT_TRUE(file.splices.empty());
    }
}

// The page's entry: the file's splices and the replacement bytes they cut from their part, which
// make the file of `zef --loops` from the bytes the page holds; the counts alone for a drawing; a
// refusal as a finding. The data file it wrote in the current folder is gone afterwards.
class PageLoops : public testing::InScratchFolderTest {
protected:
    PageLoops() : InScratchFolderTest("zef_page_loops_") {}
};

TEST_F(PageLoops, SplicesOfTheBytesGiven) {
    std::string bytes = sample();
    bytes.replace(bytes.find("\n7,11\n"), 6, "\n7\n");
    bytes = replaced(bytes, "0, 3, 0, 0, 2, 2\n", "0, 3, 0, 0, 2, 1\n");
    for (const bool counts_only : {false, true}) {
        SCOPED_TRACE(counts_only ? "counts only" : "list and counts");
        const LoopListFile file = loops_for_page({"plan.dat", bytes, counts_only});
        ASSERT_FALSE(file.refused()) << file.refusal.message;
        EXPECT_FALSE(fs::exists("plan.dat"));
        const PageReply reply = page_loops_reply(file);
        ASSERT_EQ(reply.parts.size(), 2u);
        EXPECT_EQ(reply.parts[1], std::make_pair(std::string("data"), file.bytes));
        // [begin, end, at, size] from the JSON, applied from the last.
        const std::string& json = reply.json;
        const size_t list = json.find("\"splices\":[");
        ASSERT_NE(list, std::string::npos) << json;
        std::vector<std::array<size_t, 4>> splices;
        for (size_t at = json.find('[', list + 11); json[at] == '[';) {
            std::array<size_t, 4> s{};
            std::sscanf(json.c_str() + at, "[%zu,%zu,%zu,%zu]", &s[0], &s[1], &s[2], &s[3]);
            splices.push_back(s);
            at = json.find(']', at) + 1;
            if (json[at] == ',') ++at;
        }
        ASSERT_EQ(splices.size(), counts_only ? 1u : 2u) << json;
        std::string applied = bytes;
        for (auto it = splices.rbegin(); it != splices.rend(); ++it)
            applied.replace((*it)[0], (*it)[1] - (*it)[0], reply.parts[0].second.substr((*it)[2], (*it)[3]));
        EXPECT_EQ(applied, file.bytes);
        EXPECT_NE(json.find("\"refusal\":null"), std::string::npos);
        EXPECT_NE(json.find("\"counts\":[{\"node\":\"7\",\"line\":110,\"field\":\"出\",\"was\":\"1\",\"now\":2}]"),
                  std::string::npos)
            << json;
        EXPECT_EQ(json.find("\"loops\":[]") != std::string::npos, counts_only) << json;
    }

    const LoopListFile refused =
        loops_for_page({"plan.dat", replaced(bytes, "20,  ,  ,  ,   0,", "20,21,  ,  ,   1,")});
    const PageReply reply = page_loops_reply(refused);
    EXPECT_TRUE(reply.parts.empty());
    EXPECT_NE(reply.json.find("\"refusal\":{\"line\":123,\"level\":\"エラー\",\"section\":\"管路構成\""),
              std::string::npos)
        << reply.json;

    // The check's findings that the list mends say so.
    const PageCheckResult checked = check_for_page("plan.dat", bytes);
    EXPECT_NE(page_findings_json(checked.findings).find("\"remedy\":\"loops\""), std::string::npos);
}

// Every final case of a run: node grades, and each link's diameter and flow in its own direction.
class CaseKeeper : public ResultsObserver {
public:
    struct Case {
        std::map<std::string, float> grade;
        std::vector<float> diameter;
        std::vector<double> flow, loss;
    };
    std::vector<Case> cases;
    void case_done(const Run&, const CaseResults& r) override {
        if (!r.final_pass) return;
        Case c;
        for (const NodeResult& n : r.nodes)
            if (n.has_row) c.grade.emplace(n.name, n.grade);
        for (int32_t k = 1; k <= static_cast<int32_t>(r.links.size()); ++k) {
            const PipeResult* p = r.pipe_of_link(k);
            c.diameter.push_back(p ? p->diameter : 0);
            c.flow.push_back(p ? (p->reversed ? -p->flow : p->flow) : 0);
            c.loss.push_back(p ? (p->reversed ? -p->head_loss : p->head_loss) : 0);
        }
        cases.push_back(std::move(c));
    }
};

// The calculation of the file written computes what the hand-written list computes: the same
// diameters, and grades and flows within the balancing's tolerance, on the sample, the test
// projects and generated projects (among them the project at the data model's capacity).
TEST_F(LoopListFileTest, CalculatesAsTheHandWrittenList) {
    std::vector<std::pair<std::string, std::string>> projects{{"RAV.DAT", sample()}};
    for (const char* golden : {"days_table", "given_flows", "long_chain", "loop_pages", "loops_design", "tree_devices"})
        projects.emplace_back(golden,
                              testing::read_file(std::string(ZEF_SOURCE_DIR "/tests/data/golden/") + golden + ".dat"));
    projects.emplace_back("capacity", bench::generated_project());
    bench::ProjectShape varied;
    varied.rows = 4;
    varied.cols = 5;
    varied.node_total = 70;
    varied.listed_branches = 9;
    varied.puddling_days = 3;
    varied.seed = 7;
    varied.pressure_nodes = 3;
    projects.emplace_back("varied", bench::generated_project(varied));
    varied.given_diameters = true;
    varied.seed = 11;
    projects.emplace_back("given diameters", bench::generated_project(varied));

    for (const auto& [name, text] : projects) {
        SCOPED_TRACE(name);
        const std::string hand = write("hand.dat", text);
        const LoopListFile file = make_loop_list_file(hand);
        ASSERT_FALSE(file.refused()) << file.refusal.message;
        const std::string made = write("made.dat", file.bytes);
        // No finding that the hand-written list did not have.
        const std::vector<Finding> before = check(hand);
        for (const Finding& f : check(made))
            EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](const Finding& g) {
                return g.message == f.message;
            })) << finding_text(f);
        CaseKeeper a, b;
        double tolerance = 0;
        for (auto [path, keeper] : {std::pair{hand, &a}, std::pair{made, &b}}) {
            testing::TestRun t;
            RunSettings settings;
            settings.results = keeper;
            t.st.data_file_path = path;
            t.run.report.path = (dir_ / "report.txt").string();
            ASSERT_EQ(run_calculation(t.run, settings), RunOutcome::Completed) << t.ui.lines.back();
            tolerance = t.st.head_tolerance;
        }
        // A test project that keeps links in no loop on purpose has them in the list made: what
        // the hand-written list computes is compared.
        ASSERT_EQ(a.cases.size(), b.cases.size());
        for (size_t k = 0; k < a.cases.size(); ++k) {
            const CaseKeeper::Case &x = a.cases[k], &y = b.cases[k];
            ASSERT_EQ(x.diameter.size(), y.diameter.size());
            for (const auto& [node, grade] : x.grade)
                EXPECT_NEAR(grade, y.grade.at(node), tolerance) << "case " << k << ", node " << node;
            for (size_t l = 0; l < x.flow.size(); ++l) {
                if (x.diameter[l] == 0) continue;  // in no loop of the hand-written list
                EXPECT_EQ(x.diameter[l], y.diameter[l]) << "case " << k << ", link " << l + 1;
                EXPECT_NEAR(x.loss[l], y.loss[l], tolerance) << "case " << k << ", link " << l + 1;
                EXPECT_NEAR(x.flow[l], y.flow[l], 1e-4) << "case " << k << ", link " << l + 1;
            }
        }
    }
}

}  // namespace
}  // namespace zef
