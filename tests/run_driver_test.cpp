// Whole runs through the run driver: the sample project, the order of the cases, the
// questions, and runs that stop part-way.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "driver/run_driver.h"
#include "io/number_format.h"
#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using namespace zef;
using zef::testing::TestRun;

namespace {

const std::string kSample = std::string(ZEF_SOURCE_DIR) + "/examples/RAV.DAT";

// The sample project with its control values line replaced.
std::string sample_with_controls(const std::string& controls) {
    std::string text = zef::testing::read_file(kSample);
    const std::string line = "   3,   10,    0,    0,   50,   75,    0,    1,    1,    1,    0,    1";
    size_t at = text.find(line);
    EXPECT_NE(at, std::string::npos);
    return text.replace(at, line.size(), controls);
}

class RunDriver : public zef::testing::ScratchFolderTest {
protected:
    RunDriver() : ScratchFolderTest("zef_driver_") {}

    RunOutcome run(TestRun& t, const std::string& data_text, const std::string& file = "RAV.DAT") {
        std::ofstream(dir_ / file, std::ios::binary) << data_text;
        t.st.data_file_path = (dir_ / file).string();
        t.run.report.path = report_path();
        return run_calculation(t.run);
    }
    std::string report_path() const { return (dir_ / "出力結果.txt").string(); }
};

TEST_F(RunDriver, SampleProjectCompletes) {
    TestRun t;
    ASSERT_EQ(run(t, zef::testing::read_file(kSample)), RunOutcome::Completed) << t.ui.lines.back();
    const auto& lines = t.ui.lines;
    // The counts block, then the closing times and the end message.
    auto counts = std::find(lines.begin(), lines.end(), "    節点数      管網数    区間数    ");
    ASSERT_NE(counts, lines.end());
    EXPECT_EQ(*(counts + 2), "        20         8        21");
    ASSERT_GE(lines.size(), 22u);
    EXPECT_EQ(lines[lines.size() - 19], "         計算開始時間   =  9:05:07");
    EXPECT_EQ(lines[lines.size() - 17], "         計算終了時間   =  9:05:07");
    EXPECT_EQ(t.ui.dialogs.back().text, "水理計算を終了します。");
    EXPECT_EQ(t.ui.dialogs.back().kind, zef::testing::ScriptedUi::Dialog::Kind::Completed);
    EXPECT_TRUE(fs::exists(report_path()));
    EXPECT_FALSE(t.run.data.is_open());

    // Designed pipes end on a nominal diameter of at least the minimum; fixed pipes keep theirs.
    const std::set<int> nominal = {75, 100, 150, 200, 250, 300, 350, 400, 450, 500};
    for (int32_t i = 1; i <= t.st.loop_count; ++i)
        for (int32_t j = 1; j <= static_cast<int32_t>(t.st.loop_pipe_count(i)); ++j) {
            const int mm = static_cast<int>(std::lround(t.st.loop_pipe_diameter(j, i) * 1000.0));
            EXPECT_TRUE(nominal.count(mm)) << "loop " << i << " pipe " << j << ": " << mm;
            EXPECT_FALSE(t.st.loop_pipe_type_name(j, i).empty());
            if (t.st.loop_pipe_given_diameter(j, i) >= 0.01f) {
                EXPECT_EQ(t.st.loop_pipe_diameter(j, i), t.st.loop_pipe_given_diameter(j, i));
            }
        }
}

TEST_F(RunDriver, CasesRunFromTheLastPeriodInBothPasses) {
    // Progress mode on: every case shows its distribution and its balancing from iteration 1.
    TestRun t;
    ASSERT_EQ(run(t, sample_with_controls("3,10,0,0,50,75,1,1,1,1,0,1")), RunOutcome::Completed);
    std::vector<std::string> totals;
    std::string last_total;
    int first_iterations = 0;
    const std::regex distribution("計算回数 = +1    TOTAL Q = *([0-9.]+)    節点 .*");
    for (const std::string& line : t.ui.lines) {
        std::smatch m;
        if (std::regex_match(line, m, distribution) && line.find("節点 1     の流出量") != std::string::npos)
            totals.push_back(m[1]);
        if (line.rfind("修正回数  = 1  管網番号 = 1  ", 0) == 0) ++first_iterations;
    }
    // Four periods, design pass then final pass: 4, 3, 2, 1, 4, 3, 2, 1.
    ASSERT_EQ(totals.size(), 8u);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(totals[k], totals[k + 4]) << k;
    EXPECT_EQ(std::set<std::string>(totals.begin(), totals.end()).size(), 4u);
    EXPECT_EQ(first_iterations, 8);  // the counter starts from 1 in every case
}

TEST_F(RunDriver, EchoModeOneAsksBeforeThePipeTypes) {
    TestRun t;
    ASSERT_EQ(run(t, zef::testing::read_file(kSample)), RunOutcome::Completed);
    auto types = std::find_if(t.ui.transcript.begin(), t.ui.transcript.end(),
                              [](const std::string& s) { return s.rfind("    管  種", 0) == 0; });
    ASSERT_NE(types, t.ui.transcript.end());
    EXPECT_EQ(std::count(t.ui.transcript.begin(), types, "[dialog] 処理を続行しますか。"), 2);

    TestRun quiet;
    ASSERT_EQ(run(quiet, sample_with_controls("3,10,0,0,50,75,0,1,1,2,0,1")), RunOutcome::Completed);
    types = std::find_if(quiet.ui.transcript.begin(), quiet.ui.transcript.end(),
                         [](const std::string& s) { return s.rfind("    管  種", 0) == 0; });
    ASSERT_NE(types, quiet.ui.transcript.end());
    EXPECT_EQ(std::count(quiet.ui.transcript.begin(), types, "[dialog] 処理を続行しますか。"), 1);
}

TEST_F(RunDriver, StopsPartWay) {
    {
        // A data file that ends inside the general parameters: the report was opened, but
        // nothing was written to it, so nothing is kept.
        TestRun t;
        const std::string text = "control\n*\n0,0,0,1,0,0,0,1,0,0,0,1\ngeneral\n*\n0.001,50\n";
        EXPECT_EQ(run(t, text), RunOutcome::Failed);
        ASSERT_GE(t.ui.lines.size(), 1u);
        EXPECT_EQ(t.ui.lines.back(), "エラー内容: データファイル「" + (dir_ / "RAV.DAT").string() +
                                         "」6行目（一般パラメータ）: ファイルの終わりに達しました");
        EXPECT_EQ(t.ui.dialogs.back().text, "エラーが起こったため水理計算を終了します。");
        EXPECT_EQ(t.ui.dialogs.back().kind, zef::testing::ScriptedUi::Dialog::Kind::Failed);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // the data file
        EXPECT_FALSE(t.run.data.is_open());
    }
    {
        // いいえ at the first question: no report, no further dialog.
        TestRun t;
        t.ui.answers = {false};
        EXPECT_EQ(run(t, zef::testing::read_file(kSample)), RunOutcome::Declined);
        EXPECT_EQ(t.ui.dialogs.size(), 1u);
        EXPECT_FALSE(fs::exists(report_path()));
    }
    {
        // The printer chosen where no printer exists.
        TestRun t;
        EXPECT_EQ(run(t, sample_with_controls("3,10,0,0,50,75,0,1,1,0,0,0")), RunOutcome::Failed);
        EXPECT_NE(t.ui.lines.back().find("プリンタ"), std::string::npos) << t.ui.lines.back();
        EXPECT_TRUE(t.ui.lines.back().ends_with("（出力結果を開くとき）")) << t.ui.lines.back();
    }
    {
        // A calculation fault says what is wrong first, then the case and the routine.
        TestRun t;
        std::string text = zef::testing::read_file(kSample);
        // The tentative gradient of the last period set to 0 fails the design of its first pipe.
        size_t at = text.find("   4.0,   5.0,   5.0,   5.0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 27, "   4.0,   5.0,   5.0,   0.0");
        EXPECT_EQ(run(t, text), RunOutcome::Failed);
        const std::string& cause = t.ui.lines.back();
        EXPECT_EQ(cause,
                  "エラー内容: 計算ケース 4 の仮勾配が 0 のため口径を決められません"
                  "（ケース 4「代かき３日目」の口径設計計算中、口径の選定中）");
    }
    {
        // The same with the period left without a name: the cause says which day it is.
        TestRun t;
        std::string text = zef::testing::read_file(kSample);
        size_t at = text.find("   4.0,   5.0,   5.0,   5.0");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, 27, "   4.0,   5.0,   5.0,   0.0");
        at = text.find("代かき３日目\n");
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string("代かき３日目").size(), "");
        EXPECT_EQ(run(t, text), RunOutcome::Failed);
        EXPECT_EQ(t.ui.lines.back(),
                  "エラー内容: 計算ケース 4 の仮勾配が 0 のため口径を決められません"
                  "（ケース 4（代かき 3 日目）の口径設計計算中、口径の選定中）");
    }
}

TEST_F(RunDriver, NoPipeTypesFailsForWantOfCValues) {
    // 管種 = 0: the pipe type sections hold no data, so no loop pipe gets a C value.
    TestRun t;
    const std::string text = zef::testing::read_file(std::string(ZEF_SOURCE_DIR) + "/tests/data/no_pipe_types.dat");
    ASSERT_EQ(run(t, text), RunOutcome::Failed);
    EXPECT_EQ(t.st.pipe_type_count, 0);
    EXPECT_EQ(t.st.loop_count, 1);
    EXPECT_EQ(t.ui.lines.back(),
              "エラー内容: データファイルに管種が定義されていない（管種 = 0）ため、"
              "管路のＣ値がありません（ケース 1「普通期」の計算中、管網の流量の設定中）");
    EXPECT_EQ(t.ui.dialogs.back().text, "エラーが起こったため水理計算を終了します。");
    EXPECT_FALSE(t.run.data.is_open());

    // The same network with one pipe type completes.
    std::string typed = text;
    auto replace = [&](const std::string& from, const std::string& to) {
        size_t at = typed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        typed.replace(at, from.size(), to);
    };
    replace("\n   0,    1,    1,", "\n   1,    1,    1,");
    replace("（なし）\n*\n", "\n*\nPVC\n");
    replace("（なし）\n*\n", "\n*\n140\n");
    replace("（なし）\n*\n", "\n*\n0\n");
    replace("（なし）\n*\n", "\n*\n1000\n");
    replace("   100,   5300", "   100,   5300,   4700");
    TestRun with_type;
    ASSERT_EQ(run(with_type, typed), RunOutcome::Completed) << with_type.ui.lines.back();
    for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(with_type.st.loop_pipe_type_name(j, 1), "PVC") << j;
}

TEST_F(RunDriver, ShiftJisDataFileReadsLikeUtf8) {
    TestRun utf8, sjis;
    const std::string text = zef::testing::read_file(kSample);
    ASSERT_EQ(run(utf8, text, "utf8.dat"), RunOutcome::Completed);
    ASSERT_EQ(run(sjis, utf8_to_cp932(text), "sjis.dat"), RunOutcome::Completed);
    EXPECT_EQ(utf8.ui.transcript, sjis.ui.transcript);
}

TEST_F(RunDriver, DecimalCommaLocaleChangesNothing) {
    TestRun plain;
    ASSERT_EQ(run(plain, zef::testing::read_file(kSample)), RunOutcome::Completed);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE.utf8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_ALL, name)) {
            found = name;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    TestRun comma;
    RunOutcome outcome = run(comma, zef::testing::read_file(kSample));
    std::string formatted = format_right("####0.#0", 1234.5f);
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(outcome, RunOutcome::Completed);
    EXPECT_EQ(formatted, " 1234.50");
    EXPECT_EQ(plain.ui.transcript, comma.ui.transcript);
}

}  // namespace
