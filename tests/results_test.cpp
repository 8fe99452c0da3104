// The results value of a case against the report it was printed from, and the typed events
// of a run's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "io/number_format.h"
#include "io/text_codec.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "support/sample_edits.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::ScriptedUi;
using zef::testing::TestRun;

const fs::path kGolden = ZEF_SOURCE_DIR "/tests/data/golden";

class Keeper : public ResultsObserver {
public:
    std::vector<CaseResults> cases;
    void case_done(const Run&, const CaseResults& results) override { cases.push_back(results); }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

class CaseResultsValue : public zef::testing::ScratchFolderTest {
protected:
    CaseResultsValue() : ScratchFolderTest("zef_results_") {}
};

// The last period of a project with a pump and two valves: every row of its node table is the
// value's node, formatted as the table formats it, and every device line of its loop table the
// value's signed head change and label.
TEST_F(CaseResultsValue, NodesAndDevicesAreWhatTheReportPrints) {
    TestRun t;
    Keeper kept;
    RunSettings settings;
    settings.results = &kept;
    t.st.data_file_path = (kGolden / "tree_devices.dat").string();
    t.run.report.path = (dir_ / "report.txt").string();
    ASSERT_EQ(run_calculation(t.run, settings), RunOutcome::Completed) << t.ui.lines.back();
    ASSERT_EQ(kept.cases.size(), 3u);
    const CaseResults& last = kept.cases.back();
    ASSERT_EQ(last.period, 1);
    EXPECT_TRUE(last.final_pass);

    const std::vector<std::string> report = lines_of(cp932_to_utf8(zef::testing::read_file(t.run.report.path)));
    // The last node table: the rows after its last heading block.
    auto heading = std::find(report.rbegin(), report.rend(), "          ［節 点 デ - タ］ ");
    ASSERT_NE(heading, report.rend());
    auto row = heading.base() + 6;  // the caption, an empty line, the columns, three rules and units, an empty line
    int rows = 0;
    for (const NodeResult& n : last.nodes) {
        if (!n.has_row) continue;
        const std::string expected =
            std::string(9, ' ') + pad_left(5, n.name) + "   " + format_right("####0.##0", n.grade) + "   " +
            format_right("####0.##0", n.row_ground) + "   " + format_right("####0.##0", n.effective()) + "   " +
            format_right("#####0.##0", n.static_head());
        ASSERT_NE(row, report.end());
        EXPECT_EQ(*row++, expected);
        ++rows;
    }
    EXPECT_EQ(rows, 9);

    // The devices of the period: a pump at node 4, valves at 6 and 8, each line of the loop table
    // shows the value's label and head change.
    int devices = 0;
    for (const LoopResult& loop : last.loops)
        for (const PipeResult& p : loop.pipes) {
            if (p.device == DeviceKind::None) continue;
            ++devices;
            EXPECT_EQ(p.device_label, p.device == DeviceKind::Pump ? "  ブ-スタ-ポンプ = " : "  減圧弁 = ");
            EXPECT_EQ(p.head_change > 0, p.device == DeviceKind::Pump) << p.to;
            const std::string shown = p.device_label + number_text(p.head_change) + " m ";
            EXPECT_NE(
                std::find_if(report.rbegin(), report.rend(), [&](const std::string& l) { return l.ends_with(shown); }),
                report.rend())
                << shown;
        }
    EXPECT_EQ(devices, 3);
}

// The construction cost is a result of case 1 whatever the report form shows: with 印刷 5 the
// report leaves it out, and the final pass's results carry the cost the other form prints.
TEST_F(CaseResultsValue, TheCostIsAResultWhateverTheReportForm) {
    const std::string data = zef::testing::read_file((kGolden / "loops_design.dat").string());
    const std::string without_cost = zef::testing::with_replacement(data, 8, "    0,    3,    1,    1,    0,    1",
                                                                    "    0,    5,    1,    1,    0,    1");
    ASSERT_FALSE(without_cost.empty());
    struct Outcome {
        std::vector<CaseResults> cases;
        std::vector<std::string> report;
    };
    const auto run = [&](const std::string& bytes, const std::string& name) {
        const fs::path path = dir_ / (name + ".dat");
        std::ofstream(path, std::ios::binary) << bytes;
        TestRun t;
        Keeper kept;
        RunSettings settings;
        settings.results = &kept;
        t.st.data_file_path = path.string();
        t.run.report.path = (dir_ / (name + ".txt")).string();
        EXPECT_EQ(run_calculation(t.run, settings), RunOutcome::Completed) << t.ui.lines.back();
        return Outcome{kept.cases, lines_of(cp932_to_utf8(zef::testing::read_file(t.run.report.path)))};
    };
    const Outcome shown = run(data, "shown"), left_out = run(without_cost, "left_out");
    for (const Outcome* o : {&shown, &left_out}) {
        ASSERT_FALSE(o->cases.empty());
        for (const CaseResults& c : o->cases) EXPECT_EQ(c.cost.has_value(), c.period == 1) << c.period;
    }
    const ConstructionCost& cost = *shown.cases.back().cost;
    ASSERT_TRUE(left_out.cases.back().cost);
    EXPECT_EQ(left_out.cases.back().cost->total, cost.total);
    EXPECT_EQ(left_out.cases.back().cost->rows.size(), cost.rows.size());
    EXPECT_GT(cost.total, 0);
    const std::string total_line = "              工事費（概算金額）　\\ " + format_right("##,###,###,##0", cost.total);
    EXPECT_NE(std::find(shown.report.begin(), shown.report.end(), total_line), shown.report.end()) << total_line;
    for (const std::string& line : left_out.report) EXPECT_EQ(line.find("工事費"), std::string::npos) << line;
}

// The end of a run reaches the user interface as one typed call: a failure with its cause (the
// run's last progress line), a run stopped by いいえ with what became of the report.
TEST_F(CaseResultsValue, TheEndOfARunIsOneTypedCall) {
    using Kind = ScriptedUi::Dialog::Kind;
    const auto ends = [](const ScriptedUi& ui) {
        std::vector<Kind> kinds;
        for (const auto& d : ui.dialogs)
            if (d.kind != Kind::Question) kinds.push_back(d.kind);
        for (const auto& d : ui.declined) kinds.push_back(d.kind);
        return kinds;
    };
    {
        TestRun t;
        t.st.data_file_path = ZEF_SOURCE_DIR "/tests/data/bad/source_demand_in_last_case.dat";
        t.run.report.path = (dir_ / "failed.txt").string();
        ASSERT_EQ(run_calculation(t.run), RunOutcome::Failed);
        EXPECT_EQ(ends(t.ui), std::vector<Kind>{Kind::Failed});
        EXPECT_EQ(t.ui.dialogs.back().text, "エラーが起こったため水理計算を終了します。");
        EXPECT_EQ("エラー内容: " + t.ui.dialogs.back().detail, t.ui.lines.back());
    }
    {
        // いいえ at the first question: nothing was written, nothing changed.
        TestRun t;
        t.ui.answers = {false};
        t.st.data_file_path = ZEF_SOURCE_DIR "/examples/RAV.DAT";
        t.run.report.path = (dir_ / "declined.txt").string();
        ASSERT_EQ(run_calculation(t.run), RunOutcome::Declined);
        EXPECT_EQ(ends(t.ui), std::vector<Kind>{Kind::Declined});
        EXPECT_EQ(t.ui.declined.back().text, "処理を中止しました。");
        EXPECT_EQ(t.ui.declined.back().detail, "出力結果は変えていません");
        EXPECT_FALSE(fs::exists(t.run.report.path));
    }
    {
        // いいえ at the last question: what was written is kept beside the report, and said.
        TestRun reference;
        reference.st.data_file_path = ZEF_SOURCE_DIR "/examples/RAV.DAT";
        reference.run.report.path = (dir_ / "reference.txt").string();
        ASSERT_EQ(run_calculation(reference.run), RunOutcome::Completed);
        TestRun t;
        t.ui.answers.assign(static_cast<size_t>(reference.ui.questions() - 1), true);
        t.ui.answers.push_back(false);
        t.st.data_file_path = ZEF_SOURCE_DIR "/examples/RAV.DAT";
        t.run.report.path = (dir_ / "later.txt").string();
        ASSERT_EQ(run_calculation(t.run), RunOutcome::Declined);
        EXPECT_EQ(ends(t.ui), std::vector<Kind>{Kind::Declined});
        EXPECT_NE(t.ui.declined.back().detail.find("途中までの出力結果は"), std::string::npos)
            << t.ui.declined.back().detail;
        EXPECT_EQ(t.ui.lines.back(), "処理を中止しました。" + t.ui.declined.back().detail);
    }
}

}  // namespace
