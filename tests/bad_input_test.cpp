// Broken data files run through the terminal program: each ends with exit status 1, one cause
// line that begins with the data file's line and the section (or the node's record), and the
// failure dialog; the previous report stays as it was, and what the run wrote is kept beside it
// under the name the cause line gives. Also the files that look odd but are fine, and the
// inputs the fuzzer found faults with.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using zef::testing::read_file;
using zef::testing::ZefResult;

namespace {

const fs::path kData = fs::path(ZEF_SOURCE_DIR) / "tests" / "data";
const std::string kCausePrefix = "エラー内容: ";
const std::string kFailureLine = "エラーが起こったため水理計算を終了します。 [ＯＫ]";
const std::string kEndLine = "水理計算を終了します。 [ＯＫ]";

// What the run's report holds when it fails: nothing (no file is kept), or the cases of
// given_flows before the failing one.
enum class Report { None, PrefixOfGolden };

const std::string kPrevious = "前回の出力結果\r\n";
const std::string kKeptNote =
    "。途中までの出力結果は「出力結果（中断）.txt」に残しました（「出力結果.txt」は前回のままです）";

struct BrokenFile {
    std::string name;  // the data file in the run's folder
    std::string bytes;
    int line;  // the line the cause names; 0: a failure of the calculation, no line
    std::vector<std::string> cause_has;
    Report report;
};

class BadInput : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zef::testing::scratch_path("zef_bad_" +
                                          std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    ZefResult run(const std::string& name, const std::string& bytes) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        std::ofstream(dir_ / "出力結果.txt", std::ios::binary) << kPrevious;
        return zef::testing::run_zef(dir_, "--yes " + name);
    }

    void expect_failed_run(const BrokenFile& c) {
        SCOPED_TRACE(c.name);
        const ZefResult r = run(c.name, c.bytes);
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.lines.size(), 2u);
        EXPECT_EQ(r.lines.back(), kFailureLine);
        const std::string& cause = r.lines[r.lines.size() - 2];
        EXPECT_EQ(std::count_if(r.lines.begin(), r.lines.end(),
                                [](const std::string& l) { return l.rfind(kCausePrefix, 0) == 0; }),
                  1);
        EXPECT_EQ(cause.rfind(kCausePrefix, 0), 0u) << cause;
        if (c.line > 0) {
            const std::string place =
                kCausePrefix + "データファイル「" + c.name + "」" + std::to_string(c.line) + "行目";
            EXPECT_EQ(cause.rfind(place, 0), 0u) << cause;
        }
        for (const std::string& part : c.cause_has) EXPECT_NE(cause.find(part), std::string::npos) << cause;
        EXPECT_LT(cause.size(), 1000u);

        EXPECT_EQ(read_file((dir_ / "出力結果.txt").string()), kPrevious);
        for (const auto& entry : fs::directory_iterator(dir_))
            EXPECT_EQ(entry.path().filename().string().find("作成中"), std::string::npos) << entry.path();
        const fs::path report = dir_ / "出力結果（中断）.txt";
        const bool noted = cause.size() > kKeptNote.size() &&
                           cause.compare(cause.size() - kKeptNote.size(), kKeptNote.size(), kKeptNote) == 0;
        EXPECT_EQ(noted, c.report != Report::None) << cause;
        switch (c.report) {
            case Report::None: EXPECT_FALSE(fs::exists(report)); break;
            case Report::PrefixOfGolden: {
                // The failing case comes last: the kept report holds the cases before it,
                // exactly as the run without the fault writes them.
                const std::string kept = read_file(report.string());
                const std::string whole = read_file((kData / "golden" / "given_flows.report").string());
                EXPECT_GT(kept.size(), 1000u);
                EXPECT_EQ(kept.substr(kept.size() - 2), "\r\n");
                EXPECT_EQ(whole.compare(0, kept.size(), kept), 0);
                EXPECT_LT(kept.size(), whole.size());
                break;
            }
        }
    }

    fs::path dir_;
};

std::string bad(const std::string& name) { return read_file((kData / "bad" / name).string()); }

TEST_F(BadInput, BrokenFilesFailNamingLineAndSection) {
    const std::vector<BrokenFile> cases = {
        {"empty.dat", bad("empty.dat"), 1, {"（制御パラメータ）: ファイルの終わりに達しました"}, Report::None},
        {"binary_garbage.dat", bad("binary_garbage.dat"), 36, {"行目（制御パラメータ）"}, Report::None},
        {"missing_marker.dat",
         bad("missing_marker.dat"),
         103,
         {"（管路構成）の欄「*」: データの位置にセクションの区切り「*」があります（件数とデータの数が合っていません）"},
         Report::None},
        {"unmatched_quote.dat", bad("unmatched_quote.dat"), 11, {"行目（制御パラメータ）"}, Report::None},
        {"single_too_large.dat",
         bad("single_too_large.dat"),
         88,
         {"（管路構成）の欄「1e39」: 数値が単精度欄の範囲を超えています"},
         Report::None},
        {"integer_too_large.dat",
         bad("integer_too_large.dat"),
         7,
         {"（制御パラメータ）の欄「40000」: 数値が整数欄の範囲を超えています"},
         Report::None},
        {"negative_pipe_type_count.dat",
         bad("negative_pipe_type_count.dat"),
         7,
         {"（制御パラメータ）の欄「-1」: 件数が負の値です"},
         Report::None},
        {"negative_soil_count.dat",
         bad("negative_soil_count.dat"),
         17,
         {"（需要パラメータ）の欄「-2」: 件数が負の値です"},
         Report::None},
        {"pipe_types_11.dat",
         bad("pipe_types_11.dat"),
         51,
         {"（Ｃ値）: 管種の数が上限 10 を超えています"},
         Report::None},
        {"design_periods_21.dat",
         bad("design_periods_21.dat"),
         97,
         {"（仮口径）: 期別の数が上限 20 を超えています"},
         Report::None},
        {"puddling_days_366.dat",
         bad("puddling_days_366.dat"),
         12,
         {"（一般パラメータ）の欄「366」: 件数が上限 365 を超えています"},
         Report::None},
        {"topology_records_401.dat",
         bad("topology_records_401.dat"),
         485,
         {"（管路構成）: 管路構成のレコード数が上限 400 を超えています"},
         Report::None},
        {"loop_list_entries_1001.dat",
         bad("loop_list_entries_1001.dat"),
         429,
         {"（管網構成）: 管網構成の項目数が上限 1000 を超えています"},
         Report::None},
        {"loops_501.dat", bad("loops_501.dat"), 96, {"（管網構成）: 管網の数が上限 500 を超えています"}, Report::None},
        {"links_into_node_4.dat",
         bad("links_into_node_4.dat"),
         92,
         {"（管路構成の節点 D）: 節点 D に入る管路が 3 本を超えています"},
         Report::None},
        {"out_count_4.dat",
         bad("out_count_4.dat"),
         87,
         {"（管路構成の節点 A）: 節点 A の出の数 4 が枝の数 3 を超えています"},
         Report::None},
        {"loop_list_without_end.dat",
         bad("loop_list_without_end.dat"),
         103,
         {"（管網構成）の欄「*」: データの位置にセクションの区切り「*」があります"},
         Report::None},
        // The same fault as single_too_large.dat on the same line, with CR, LF and CR LF mixed.
        {"mixed_line_ends.dat", bad("mixed_line_ends.dat"), 88, {"（管路構成）の欄「1e39」"}, Report::None},
        // Shift_JIS with bytes that are no Shift_JIS: a stray lead byte before a line end keeps
        // the line end; after the topology's marker they make it no marker.
        {"not_cp932.dat",
         bad("not_cp932.dat"),
         105,
         {"（管路構成）の欄「*」: データの位置にセクションの区切り「*」があります"},
         Report::None},
        {"utf8_bom_cut_short.dat",
         bad("utf8_bom_cut_short.dat"),
         98,
         {"（管網構成）: ファイルの終わりに達しました"},
         Report::None},
        {"source_demand_in_last_case.dat",
         bad("source_demand_in_last_case.dat"),
         0,
         {kCausePrefix + "流量配分が進みません: 節点 P", " L/s が総流出量 ", " L/s に届きません",
          "（ケース 1「普通期」の計算中、初期流量の配分中）"},
         Report::PrefixOfGolden},
    };
    for (const BrokenFile& c : cases) expect_failed_run(c);

    // A line of a million digits where a number belongs: the cause shows the field shortened.
    std::string huge = read_file((kData / "every_section.dat").string());
    const std::string levels = " 0.001,  50.00,";
    ASSERT_NE(huge.find(levels), std::string::npos);
    huge.replace(huge.find(levels), levels.size(), " 0.001,  " + std::string(1000000, '9') + ",");
    expect_failed_run({"million_digits.dat",
                       huge,
                       12,
                       {"（一般パラメータ）の欄「" + std::string(40, '9') + "…」: 数値が単精度欄の範囲を超えています"},
                       Report::None});

    // The control parameters' data line left out: their fixed fields run into the next
    // section's marker, which has no count to disagree with.
    std::string no_controls = read_file((kData / "every_section.dat").string());
    const std::string controls = "*\n   2,    4,    2,    0,   50,   75,    0,    1,    1,    0,    0,    1\n\n";
    ASSERT_NE(no_controls.find(controls), std::string::npos);
    no_controls.replace(no_controls.find(controls), controls.size(), "*\n");
    expect_failed_run({"no_controls.dat",
                       no_controls,
                       9,
                       {"（制御パラメータ）の欄「*」: データの位置にセクションの区切り「*」があります"
                        "（このセクションの欄が足りません）"},
                       Report::None});

    // A device that never ends is no data file.
    const ZefResult endless = zef::testing::run_zef(dir_, "--yes /dev/zero");
    EXPECT_EQ(endless.status, 1);
    ASSERT_GE(endless.lines.size(), 2u);
    EXPECT_EQ(endless.lines[endless.lines.size() - 2],
              kCausePrefix + "データファイル「/dev/zero」が大きすぎます（64 MiB を超えています）");
}

// A project that holds every section, cut short right after the first field of each section's
// data: the run fails at the end of the file, in that section, on the file's last line.
TEST_F(BadInput, FileEndingInsideEachSection) {
    const std::string whole = read_file((kData / "every_section.dat").string());
    ASSERT_EQ(run("every_section.dat", whole).lines.back(), kEndLine);
    const std::vector<std::string> sections = {
        "制御パラメータ", "一般パラメータ", "需要パラメータ", "土壌名",    "代かき減水深", "管理減水深", "普通期減水深",
        "副水源",         "事業名と期別名", "管種名",         "Ｃ値",      "管種ＤMin",    "管種ＤMax",  "口径と単価",
        "Ｄmin",          "Ｄmax",          "仮口径",         "仮勾配",    "管路構成",     "管網構成",   "節点面積",
        "節点期別流量",   "雑給水種別",     "節点雑給水",     "加減圧節点"};
    size_t marker = 0;
    for (size_t k = 0; k < sections.size(); ++k) {
        marker = whole.find("\n*\n", marker);
        ASSERT_NE(marker, std::string::npos) << sections[k];
        marker += 3;
        const size_t data = whole.find_first_not_of(" \n", marker);
        const std::string cut = whole.substr(0, whole.find_first_of(",\n", data) + 1);
        const int last_line = static_cast<int>(std::count(cut.begin(), cut.end(), '\n')) + (cut.back() == '\n' ? 0 : 1);
        expect_failed_run(
            {"cut.dat", cut, last_line, {"（" + sections[k] + "）: ファイルの終わりに達しました"}, Report::None});
    }
    EXPECT_EQ(whole.find("\n*\n", marker), std::string::npos);  // every section was cut once
}

// What only looks wrong runs: a UTF-8 file with a BOM, and Shift_JIS with bytes that are no
// Shift_JIS in comments and names (they read as U+FFFD).
TEST_F(BadInput, OddButValidFilesRun) {
    const std::string whole = read_file((kData / "every_section.dat").string());
    const ZefResult bom = run("bom.dat", "\xEF\xBB\xBF" + whole);
    EXPECT_EQ(bom.status, 0);
    EXPECT_EQ(bom.lines.back(), kEndLine);

    std::string cp932 = zef::utf8_to_cp932(read_file((kData / "golden" / "given_flows.dat").string()));
    cp932.insert(cp932.find("\n"), "\x81");                                // a lead byte before a line end
    cp932.insert(cp932.find(zef::utf8_to_cp932("西原団地")), "\xA0\xFD");  // bytes Shift_JIS does not define
    const ZefResult stray = run("stray.dat", cp932);
    EXPECT_EQ(stray.status, 0);
    EXPECT_EQ(stray.lines.back(), kEndLine);
}

// One node of a 40-node grid takes the name of another: the initial flow distribution cannot
// carry the water to the source and fails at once, naming the nodes and the repeated name.
TEST_F(BadInput, DuplicatedNodeNameFailsTheDistribution) {
    const ZefResult r = run("grid.dat", read_file((kData / "duplicated_node_name.dat").string()));
    EXPECT_EQ(r.status, 1);
    ASSERT_GE(r.lines.size(), 2u);
    EXPECT_EQ(r.lines.back(), kFailureLine);
    const std::string& cause = r.lines[r.lines.size() - 2];
    EXPECT_EQ(cause.rfind(kCausePrefix + "流量配分が進みません: 節点 N1 の流出量", 0), 0u) << cause;
    EXPECT_NE(cause.find("水源へ届かない水を持つ節点: "), std::string::npos) << cause;
    EXPECT_NE(cause.find("同じ名前の節点があります: N6（ケース 1「普通期」の計算中、初期流量の配分中）"),
              std::string::npos)
        << cause;
}

// The inputs with which the fuzzer found a fault (tests/data/fuzz), each with what its run
// must end with. Under the sanitizers this also checks that they run clean.
TEST(FuzzRegression, FoundInputsEndCleanly) {
    struct Case {
        const char* file;
        zef::RunOutcome outcome;
        const char* cause_has;  // in the cause line of a failed run
    };
    const std::vector<Case> cases = {
        {"oom_source_flow_table.dat", zef::RunOutcome::Failed,
         "表 sub_source_flow を上限 (301, 20000) で作れません: 件数が大きすぎます"},
        {"stalled_sweeps.dat", zef::RunOutcome::Failed, "流量配分が進みません"},
        {"exponent_overflow.dat", zef::RunOutcome::Failed,
         "の欄「01e3944444444444444444444444444444444」: 数値が単精度欄の範囲を超えています"},
    };
    // Every file of the folder has its row.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(kData / "fuzz"))
        if (entry.path().extension() == ".dat") files.push_back(entry.path().filename().string());
    EXPECT_EQ(files.size(), cases.size());

    // A printer that takes the lines, for the projects whose report goes to the printer.
    struct NullPrinter : zef::Printer {
        void set_font(const std::string&, double) override {}
        void set_orientation(int16_t) override {}
        void print_line(const std::string&) override {}
        void new_page() override {}
        void end_document() override {}
    };
    struct PrintingUi : zef::testing::ScriptedUi {
        std::shared_ptr<zef::Printer> default_printer(std::string&) override { return std::make_shared<NullPrinter>(); }
    };
    const fs::path dir = zef::testing::scratch_path("zef_fuzz_regression");
    fs::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        PrintingUi ui;
        zef::Run run(ui);
        run.st.data_file_path = (kData / "fuzz" / c.file).string();
        run.report.path = (dir / "出力結果.txt").string();
        EXPECT_EQ(zef::run_calculation(run), c.outcome) << (ui.lines.empty() ? "" : ui.lines.back());
        if (c.outcome != zef::RunOutcome::Failed) continue;
        ASSERT_FALSE(ui.lines.empty());
        EXPECT_EQ(ui.lines.back().rfind(kCausePrefix, 0), 0u);
        EXPECT_NE(ui.lines.back().find(c.cause_has), std::string::npos) << ui.lines.back();
    }
    fs::remove_all(dir);
}

}  // namespace
