// What a plausible project looks like: one-mistake copies of the sample, each the slip of a
// hand-written file, must be named at the line of the mistake with the right level; a run whose
// results cannot be says so per period; the projects that are right give none of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "check/field_ranges.h"
#include "driver/run_driver.h"
#include "io/finding.h"
#include "support/sample_edits.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zef::Finding;
using Level = Finding::Level;

const std::string kSample = zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");

using zef::testing::count_named;
using zef::testing::finding_listing;

// The sample with `from` replaced by `to` on line `line` (from 1).
std::string with_mistake(int line, const std::string& from, const std::string& to) {
    return zef::testing::with_replacement(kSample, line, from, to);
}

bool from_results(const Finding& f) { return f.message.starts_with("計算結果（"); }

// A user interface that keeps every list of findings it is shown; the results' come under
// their own heading, the data file's under theirs.
class FindingsUi : public zef::testing::ScriptedUi {
public:
    std::vector<Finding> shown;
    void show_findings(const std::vector<Finding>& findings, zef::FindingSource source) override {
        for (const Finding& f : findings)
            EXPECT_EQ(from_results(f), source == zef::FindingSource::Results) << zef::finding_text(f);
        shown.insert(shown.end(), findings.begin(), findings.end());
    }
};

class Plausibility : public zef::testing::ScratchFolderTest {
protected:
    Plausibility() : ScratchFolderTest("zef_plausibility_") {}

    fs::path write(const std::string& text, const std::string& name = "RAV.DAT") {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<Finding> check(const fs::path& path) {
        zef::QuietUi ui;
        zef::Run run(ui);
        run.st.data_file_path = path.string();
        return zef::check_data_file(run);
    }
    // The findings a whole run shows, and how it ended.
    std::vector<Finding> run(const fs::path& path, zef::RunOutcome* outcome = nullptr) {
        FindingsUi ui;
        zef::Run r(ui);
        r.time_of_day = [] { return std::string("9:05:07"); };
        r.st.data_file_path = path.string();
        r.report.path = (dir_ / "report.txt").string();
        const zef::RunOutcome o = zef::run_calculation(r);
        if (outcome) *outcome = o;
        return ui.shown;
    }
};

struct Mistake {
    const char* what;
    int line;  // the line edited
    const char* from;
    const char* to;
    int named_line;  // the line the finding must name
    Level level;
    const char* says;  // a piece of its text
};

// Items of the check of the file: impossible and unusual values, a value out of line with its
// column, and the structure the reading cannot see.
TEST_F(Plausibility, OneMistakeCopiesOfTheSampleAreNamedAtTheirLine) {
    const Mistake mistakes[] = {
        {"efficiency as a percentage", 27, "  0.85,", "    85,", 27, Level::Error, "百分率で書いていませんか"},
        {"an area in hectares", 151, "16500", "1.65", 151, Level::Warning, "ha で書いていませんか"},
        {"high and low water levels swapped", 19, "65.00,  61.50", "61.50,  65.00", 19, Level::Error,
         "高水と低水が入れ替わって"},
        {"a tolerance of 0", 19, " 0.001,", "     0,", 19, Level::Error, "計算精度 0 m はありえない値です"},
        {"a diameter row of 0 mm", 72, "    75,", "     0,", 72, Level::Error, "口径 0 mm はありえない値です"},
        {"a tentative gradient in m/m", 97, "   4.0,", " 0.004,", 97, Level::Warning, "m/m で書いていませんか"},
        {"a length in km", 105, "  240,", " 0.24,", 105, Level::Warning, "km で書いていませんか"},
        {"an area ten times the others", 151, "16500", "265000", 151, Level::Notice, "10 倍以上"},
        {"a band whose upper end is below its lower end", 85, "    88,", "   130,", 89, Level::Warning,
         "2 番目の上限 125 mm が下限 130 mm"},
        {"an open path written end to start", 139, "7,10,14,18,20", "20,18,14,10,7", 139, Level::Warning,
         "逆の順（7 から 20 へ）"},
        {"an open path before the loop that feeds it", 133, "3,4,7,6,3", "7,10,14,18,20\n\n3,4,7,6,3", 133,
         Level::Warning, "始めの節点に水を届ける管網の後"},
        {"a pressure-control row beyond the count", 204, "14, -45.0", "14, -45.0\n10, -30.0", 205, Level::Warning,
         "加減圧節点の件数の行の後"},
        {"a price row beyond the count", 81, "   500,  58100,  57300,  66300,  81200",
         "   500,  58100,  57300,  66300,  81200\n   600,  70000,  69000,  78000,  95000", 82, Level::Warning,
         "口径と単価の件数の行の後"},
        {"a count raised without its row", 19, "3,    2,    1", "3,    2,    2", 19, Level::Warning,
         "「加減圧節点」の数は、この行の減圧 = 2"},
        {"a price count raised without its row", 12, "   3,   10,", "   3,   11,", 12, Level::Warning,
         "「口径と単価」の数は、この行のパイプ = 11"},
        {"a soil count raised without its values", 27, "    0,    3", "    0,    4", 36, Level::Warning,
         "欄が空のため 0 と読みます"},
        {"puddling days raised without their periods", 19, "61.50,    3,", "61.50,    4,", 19, Level::Warning,
         "「事業名と期別名」「仮口径」「仮勾配」の値が、この行の資料 = 4"},
        {"a value beyond a list's count", 35, "   120,   150,   100", "   120,   150,   100,    90", 35, Level::Warning,
         "代かき減水深として読むのは 3 個まで"},
        {"入 one too high", 109, "0, 0, 0, 2, 1", "0, 0, 0, 3, 1", 109, Level::Warning, "入の数 3 が"},
        {"出 one too high", 111, "0, 0, 0, 1, 1", "0, 0, 0, 1, 2", 111, Level::Warning, "出の数 2 が"},
        {"a full-width section marker", 103, "*", "＊", 103, Level::Warning, "全角の「＊」"},
        {"a missing section marker", 103, "*", "", 104, Level::Warning, "区切りの「*」がこの行の前に要ります"},
        {"a full-width Ｅ", 124, " E,", " Ｅ,", 124, Level::Warning, "全角の「Ｅ」"},
        {"a full-width space after a node name", 117, "14,18,", "14,18　,", 117, Level::Warning, "欄「18␣」に全角空白"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        const std::string text = with_mistake(m.line, m.from, m.to);
        ASSERT_FALSE(text.empty()) << "line " << m.line << " holds no " << m.from;
        const std::vector<Finding> found = check(write(text));
        EXPECT_EQ(count_named(found, m.named_line, m.level, m.says), 1) << "found:\n" << finding_listing(found);
    }
}

// Items of the results: each copy runs to its end with the report, and its impossible result is
// named once in every period at the line of its node or link.
TEST_F(Plausibility, ResultsThatCannotBeAreNamedOncePerPeriod) {
    const Mistake mistakes[] = {
        {"levels swapped: grade above the high water level", 19, "65.00,  61.50", "61.50,  65.00", 104, Level::Warning,
         "節点「1」の動水位 65 m が水源の高水位 61.5 m より高く"},
        {"levels swapped: static head below the effective head", 19, "65.00,  61.50", "61.50,  65.00", 104,
         Level::Warning, "節点「1」の静水位 61.5 m が動水位 65 m より低く"},
        {"a valve's minus sign forgotten", 204, "-45.0", " 45.0", 117, Level::Warning,
         "ブースターポンプの送水位 45 m が一次側の動水位"},
        {"a valve set above its inflow", 204, "-45.0", "-90.0", 117, Level::Warning,
         "減圧弁の二次側水位 90 m が一次側の動水位"},
        {"ground above the grade at a demand node", 168, "18.60", "60.00", 123, Level::Warning,
         "節点「20」の有効水頭が"},
        {"a fixed diameter far too small", 104, ", 500,", ",  75,", 104, Level::Warning, "区間 1（1 - 2）の流速が"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        const std::string text = with_mistake(m.line, m.from, m.to);
        ASSERT_FALSE(text.empty());
        zef::RunOutcome outcome{};
        const std::vector<Finding> shown = run(write(text), &outcome);
        EXPECT_EQ(outcome, zef::RunOutcome::Completed);
        std::vector<Finding> of_results;
        for (const Finding& f : shown)
            if (from_results(f)) of_results.push_back(f);
        EXPECT_EQ(count_named(of_results, m.named_line, m.level, m.says), 4) << "one per period of the sample's four:\n"
                                                                             << finding_listing(shown);
    }
}

// --strict fails on a result that cannot be; without it the run ends as always and the report is
// the report of the same copy checked or not.
TEST_F(Plausibility, StrictFailsOnResultsThatCannotBe) {
    write(with_mistake(204, "-45.0", " 45.0"), "pump.dat");
    zef::testing::ZefResult r = zef::testing::run_zef(dir_, "--yes pump.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("117行目（管路構成）: 警告: 計算結果（普通期）: 節点「14」のブースターポンプ"),
              std::string::npos)
        << r.err;
    // Listed and summed up under their own heading, not the data file's.
    EXPECT_NE(r.err.find("計算結果の確認（警告 4 件）:\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("計算結果の確認: 警告 4 件（一覧はこの上に出しました）"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("データファイルの確認"), std::string::npos) << r.err;
    r = zef::testing::run_zef(dir_, "--yes --strict pump.dat");
    EXPECT_EQ(r.status, 1);
    bool cause = false;
    for (const std::string& line : r.lines) cause |= line.find("計算結果の確認で警告 4 件") != std::string::npos;
    EXPECT_TRUE(cause) << r.err;
}

// The projects that are right: no finding above a notice, in the check or in the results. The
// one golden project whose last node stands above its grade is named for it, and only that.
TEST_F(Plausibility, ProjectsThatAreRightGiveNoResultFinding) {
    const fs::path data = ZEF_SOURCE_DIR "/tests/data";
    const char* right[] = {"../../examples/RAV.DAT", "golden/loop_pages.dat",   "golden/tree_devices.dat",
                           "golden/long_chain.dat",  "golden/loops_design.dat", "golden/given_flows.dat",
                           "golden/days_table.dat",  "no_pipe_types.dat"};
    for (const char* name : right) {
        SCOPED_TRACE(name);
        for (const Finding& f : run(data / name)) EXPECT_FALSE(from_results(f)) << zef::finding_text(f);
    }
    std::vector<Finding> results;
    for (const Finding& f : run(data / "every_section.dat"))
        if (from_results(f)) results.push_back(f);
    ASSERT_EQ(results.size(), 2u) << finding_listing(results);
    for (const Finding& f : results) EXPECT_NE(f.message.find("節点「F」の有効水頭が"), std::string::npos);
}

// The README shows the table of the code.
TEST_F(Plausibility, ReadmeShowsTheTableOfRanges) {
    const std::string readme = zef::testing::read_file(ZEF_SOURCE_DIR "/README.md");
    EXPECT_NE(readme.find(zef::field_range_table_markdown()), std::string::npos)
        << "the README's table differs from the code's; it is:\n"
        << zef::field_range_table_markdown();
}

// Every number that the readers read has its range in the table: the sample, and the project
// that holds every section.
TEST_F(Plausibility, EveryNumberOfEverySectionHasARange) {
    for (const char* file : {ZEF_SOURCE_DIR "/examples/RAV.DAT", ZEF_SOURCE_DIR "/tests/data/every_section.dat"}) {
        SCOPED_TRACE(file);
        zef::QuietUi ui;
        zef::Run r(ui);
        r.st.data_file_path = file;
        r.data.keep_field_map();
        for (const Finding& f : zef::check_data_file(r)) EXPECT_NE(f.level, Level::Error) << zef::finding_text(f);
        std::set<int> sections;
        for (const zef::FieldRecord& f : r.data.fields()) {
            sections.insert(f.section);
            if (f.slot == zef::FieldRecord::Slot::Number) {
                EXPECT_NE(zef::field_range_of(f.section, f.field), nullptr)
                    << "section " << f.section << ", field " << f.field << " (line " << f.line << ")";
            }
        }
        EXPECT_GE(sections.size(), 20u);
    }
}

}  // namespace
