// The check of the data file: the ordinary mistakes of a hand-written file, each found at its
// line, and nothing found on the projects that are right.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run_driver.h"
#include "io/finding.h"
#include "io/text_codec.h"
#include "support/generated_project.h"
#include "support/sample_edits.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace {

using zef::Finding;
using Level = Finding::Level;

std::vector<Finding> check_file(const std::filesystem::path& path) {
    zef::QuietUi ui;
    zef::Run run(ui);
    run.st.data_file_path = path.string();
    return zef::check_data_file(run);
}

using zef::testing::count_named;
using zef::testing::finding_listing;

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

class DataCheck : public zef::testing::ScratchFolderTest {
protected:
    DataCheck() : ScratchFolderTest("zef_data_check_") {}

    // The sample project, line by line (line n is sample[n - 1]).
    std::vector<std::string> sample = lines_of(zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT"));

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

// Each row breaks one line of the sample the way people do by hand; the check must name the
// line and say what the calculation takes.
TEST_F(DataCheck, OrdinaryMistakesAreFoundAtTheirLine) {
    struct Mistake {
        const char* what;
        int line;              // the line edited
        std::string from, to;  // the text replaced in it
        int named_line;        // the line the finding names
        Level level;
        const char* says;  // a piece of the finding's text
    };
    const Mistake mistakes[] = {
        {"two numbers of a node row merged", 151, "35.20, 1, 1", "35.201, 1", 151, Level::Warning,
         "この行には欄が 4 あり、1 件の 5 欄に 1 欄足りません（足りない欄: 土壌番号）"},
        {"a topology row without its counts", 104, " 2, 0, 0, 0, 1", " 2, 0, 0", 104, Level::Warning,
         "この行には欄が 13 あり、1 件の 15 欄に 2 欄足りません（足りない欄: 入、出）"},
        {"letter O for zero", 72, "4200", "42OO", 72, Level::Warning, "計算では 42 として"},
        {"a lone minus", 63, "    75", "     -", 63, Level::Warning, "「-」"},
        {"full-width digits", 72, "4200", "４２００", 72, Level::Notice, "半角の 4200"},
        {"a trailing comma", 72, "14300", "14300,", 72, Level::Warning, "より多く"},
        {"two records on one line", 119, "1, 0", "1, 0, 17,  ,  ,  ,   0,   0,   0,    0,    0,    0, 0, 0, 0, 1, 0",
         119, Level::Warning, "より多く"},
        {"closed loop without its return", 131, "2,3,6,5,2", "2,3,6,5", 131, Level::Warning, "閉管網なら最後に「2」"},
        {"fixed diameter outside the price table", 110, " 300,", " 275,", 110, Level::Warning, "275 mm"},
        {"a link twice in one loop", 133, "3,4,7,6,3", "3,4,7,4,7,6,3", 133, Level::Warning, "2 回以上"},
        {"a typo in a following node", 113, "10,14,15", "10,99,15", 113, Level::Warning, "「99」は管路構成にない"},
        {"a soil that does not exist", 151, "1, 1", "1, 7", 151, Level::Warning, "土壌番号 7"},
        {"soil numbers with no soil defined", 27, ",    3", ",    0", 151, Level::Warning,
         "土壌番号 1 を使えません: 需要パラメータの土壌が 0 で、土壌が一つもありません"},
        {"a puddling day beyond the season", 151, "1, 1", "5, 1", 151, Level::Warning, "代かき日 5"},
        {"a pipe type beyond the types", 110, "3, 0, 0, 2, 2", "4, 0, 0, 2, 2", 110, Level::Warning, "管種番号 4"},
        {"a link without length", 105, " 240,", "   0,", 105, Level::Warning, "延長が 0 m"},
        {"ground above the high water level", 150, "36.80", "70.00", 150, Level::Warning, "この節点には水が届きません"},
        {"the source above its own high water level", 149, "40.00", "70.00", 149, Level::Warning,
         "水源節点「1」の地盤高 70 m が水源の高水位 65 m より高くなっています"},
        {"node rows out of order", 151, " 3,", " 4,", 151, Level::Warning, "「4」が管路構成の 3 番目"},
        {"pressure-control node that is no node", 204, "14,", "41,", 204, Level::Warning, "加減圧節点「41」"},
        {"a pipe between nodes no link joins", 135, "4,8,12,16", "4,8,13,16", 135, Level::Warning, "8 - 13"},
        {"a loop of one name", 141, "7,11", "7", 141, Level::Warning, "節点が 1 つだけ"},
        {"a following node without diameter", 114, "11,  ,", "11, 2,", 114, Level::Warning, "管路になりません"},
        {"a link walked the same way by two loops", 135, "4,8,12,16", "2,3\n\n4,8,12,16", 135, Level::Warning,
         "同じ向き"},
        {"a link in three loops", 135, "4,8,12,16", "2,3\n\n3,2\n\n4,8,12,16", 137, Level::Warning, "3 つ以上"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        const std::string text = zef::testing::with_replacement(joined(sample), m.line, m.from, m.to);
        ASSERT_FALSE(text.empty()) << sample[static_cast<size_t>(m.line - 1)];
        const std::vector<Finding> found = check_file(write("RAV.DAT", text));
        EXPECT_GE(count_named(found, m.named_line, m.level, m.says), 1) << "found:\n" << finding_listing(found);
    }
}

// The findings about the loop list (a link it misses or repeats, a loop that does not match the
// topology, loops in an order the water cannot follow, a list the reader refuses) point to the
// loop list made from the topology; the others do not.
TEST_F(DataCheck, LoopListFindingsPointToTheGenerator) {
    struct Case {
        const char* what;
        int line;
        std::string from, to;
        const char* says;
        bool remedy;
    };
    const Case cases[] = {
        {"closed loop without its return", 131, "2,3,6,5,2", "2,3,6,5", "閉管網なら最後に「2」", true},
        {"a link twice in one loop", 133, "3,4,7,6,3", "3,4,7,4,7,6,3", "2 回以上", true},
        {"a pipe between nodes no link joins", 135, "4,8,12,16", "4,8,13,16", "8 - 13", true},
        {"a link in no loop", 141, "7,11", "7,10", "（7 → 11）はどの管網にも入っていません", true},
        {"a name that is no node", 143, "10,15,19", "10,15,91", "管網構成の節点「91」", true},
        {"a branch before the loop that reaches it", 129, "1,2", "4,8", "まだ水が届いていません", true},
        {"a link walked the same way by two loops", 135, "4,8,12,16", "2,3\n\n4,8,12,16", "同じ向き", true},
        {"a list the reader refuses", 141, "7,11", "7,11\n", "節点の名前がありません", true},
        {"a typo in a following node", 113, "10,14,15", "10,99,15", "「99」は管路構成にない", false},
        {"a soil that does not exist", 151, "1, 1", "1, 7", "土壌番号 7", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = zef::testing::with_replacement(joined(sample), c.line, c.from, c.to);
        ASSERT_FALSE(text.empty());
        const std::vector<Finding> found = check_file(write("RAV.DAT", text));
        int seen = 0, pointing = 0;
        for (const Finding& f : found) {
            if (f.message.find(c.says) == std::string::npos) continue;
            ++seen;
            pointing += f.remedy == Finding::Remedy::LoopList;
        }
        EXPECT_GE(seen, 1) << "found:\n" << finding_listing(found);
        EXPECT_EQ(pointing > 0, c.remedy) << "found:\n" << finding_listing(found);
    }
}

// The design raises a fixed diameter below the minimum diameter to it: a minimum that is not
// in the price table leaves that pipe out of the cost.
TEST_F(DataCheck, FixedDiameterRaisedToAMinimumOutsideThePriceTable) {
    std::vector<std::string> lines = sample;
    const auto replace = [&](size_t line, const std::string& from, const std::string& to) {
        const size_t at = lines[line].find(from);
        ASSERT_NE(at, std::string::npos) << lines[line];
        lines[line].replace(at, from.size(), to);
    };
    replace(11, "   50,   75,", "   50,   80,");  // 最小 80 mm
    replace(109, " 300,", "  50,");               // link 7 - 10 fixed at 50 mm
    const std::vector<Finding> found = check_file(write("RAV.DAT", joined(lines)));
    bool named = false;
    for (const Finding& f : found)
        named |= f.line == 110 &&
                 f.message.find("の口径 80 mm は口径と単価の表にありません（口径 50 mm を最小口径に上げた口径）") !=
                     std::string::npos;
    EXPECT_TRUE(named) << finding_listing(found);
}

// A link in no loop gets no flow and no cost; a duplicated topology row is named at its own
// line, not only where the shifted reading fails.
TEST_F(DataCheck, LinksInNoLoopAndDuplicatedRows) {
    std::string text = joined(sample);
    const size_t branch = text.find("\n7,11\n\n");
    ASSERT_NE(branch, std::string::npos);
    std::string without_loop = text;
    without_loop.erase(branch + 1, 6);
    std::vector<Finding> found = check_file(write("RAV.DAT", without_loop));
    ASSERT_EQ(found.size(), 1u) << finding_listing(found);
    EXPECT_EQ(found[0].line, 110);
    EXPECT_NE(found[0].message.find("区間 12（7 → 11）はどの管網にも入っていません"), std::string::npos);

    std::vector<std::string> lines = sample;
    lines.insert(lines.begin() + 108, lines[107]);  // line 108 twice
    found = check_file(write("RAV.DAT", joined(lines)));
    ASSERT_GE(found.size(), 2u) << finding_listing(found);
    EXPECT_EQ(found.front().line, 109);
    EXPECT_NE(found.front().message.find("108 行目にも"), std::string::npos);
    EXPECT_EQ(found.back().level, Level::Error);  // the node data runs into the next section
}

// A failure is a finding of the line it lies in, its cause without the place: the reader's
// line for a field, the node's topology line for a node's fault. A record on the marker's
// line starts a line all the same.
TEST_F(DataCheck, FailuresAtTheirLineAndRecordsOnTheMarkerLine) {
    const std::filesystem::path bad = ZEF_SOURCE_DIR "/tests/data/bad";
    const struct {
        const char* file;
        int line;
        const char* section;
        const char* starts;
    } failures[] = {
        {"out_count_4.dat", 87, "管路構成", "節点 A の出の数 4"},
        {"links_into_node_4.dat", 92, "管路構成", "節点 D に入る管路"},
        {"single_too_large.dat", 88, "管路構成", "欄「1e39」: "},
    };
    for (const auto& f : failures) {
        SCOPED_TRACE(f.file);
        const std::vector<Finding> found = check_file(bad / f.file);
        ASSERT_FALSE(found.empty());
        EXPECT_EQ(found.back().level, Level::Error);
        EXPECT_EQ(found.back().line, f.line) << finding_listing(found);
        EXPECT_EQ(found.back().section, f.section);
        EXPECT_TRUE(found.back().message.starts_with(f.starts)) << finding_listing(found);
    }

    std::vector<std::string> lines = sample;
    ASSERT_EQ(lines[102], "*");  // the topology's marker
    lines[102] = "*," + lines[103];
    lines.erase(lines.begin() + 103);
    const std::vector<Finding> found = check_file(write("RAV.DAT", joined(lines)));
    EXPECT_TRUE(found.empty()) << finding_listing(found);
}

TEST_F(DataCheck, EncodingsThatAreNotShiftJisOrUtf8) {
    const std::string text = joined(sample);
    std::vector<Finding> found = check_file(write("utf16.dat", std::string("\xFF\xFE", 2) + "1\0"
                                                                                            "2\0"));
    ASSERT_EQ(found.size(), 1u) << finding_listing(found);
    EXPECT_EQ(found[0].level, Level::Error);
    EXPECT_NE(found[0].message.find("UTF-16 で保存されています"), std::string::npos);
    found = check_file(write("utf32.dat", std::string("1\0\0\0"
                                                      "2\0\0\0",
                                                      8)));
    ASSERT_EQ(found.size(), 1u) << finding_listing(found);
    EXPECT_NE(found[0].message.find("UTF-32"), std::string::npos);

    // Shift_JIS with a lead byte and no trail byte on line 47, in the project name.
    std::vector<std::string> lines = sample;
    lines[46] = zef::utf8_to_cp932(lines[46]) + "\x81";
    for (size_t k = 0; k < lines.size(); ++k)
        if (k != 46) lines[k] = zef::utf8_to_cp932(lines[k]);
    found = check_file(write("sjis.dat", joined(lines)));
    ASSERT_EQ(found.size(), 1u) << finding_listing(found);
    EXPECT_EQ(found[0].line, 47);
    EXPECT_NE(found[0].message.find("Shift_JIS の文字として読めない"), std::string::npos);
}

// A false alarm costs the engineer's trust as much as a miss: the projects that are right
// give no finding. The golden projects that hold a deliberate oddity (to show how the
// calculation takes it) give exactly that.
TEST_F(DataCheck, ProjectsThatAreRightGiveNoFinding) {
    const std::filesystem::path data = ZEF_SOURCE_DIR "/tests/data";
    struct Expected {
        const char* file;
        std::vector<std::string> says;  // one piece of each finding, in order
    };
    const Expected projects[] = {
        {"../../examples/RAV.DAT", {}},
        {"golden/loop_pages.dat", {}},
        {"golden/tree_devices.dat", {}},
        {"golden/long_chain.dat", {"区間 11（10 → 33）はどの管網にも入っていません"}},
        {"golden/loops_design.dat", {"区間 7（4 → 8）はどの管網にも入っていません"}},
        {"golden/given_flows.dat",
         {"区間 4（A → G）はどの管網にも入っていません", "区間 6（C → D）の口径 125 mm は口径と単価の表にありません"}},
        {"golden/days_table.dat",
         {"代かき日 2 は代かき日数 1 から 1 のどれでもありません。計算ではこの節点は代かきの水を取りません（管水 = 1 "
          "のため、普通期のほかは管理用水も取りません）",
          "代かき日 2", "代かき日 2", "代かき日 2", "代かき日 2", "代かき日 2", "土壌番号 4", "代かき日 2",
          "土壌番号 5"}},
        {"every_section.dat", {"区間 1（S → A）の口径 300 mm は口径と単価の表にありません"}},
    };
    for (const Expected& p : projects) {
        SCOPED_TRACE(p.file);
        const std::vector<Finding> found = check_file(data / p.file);
        ASSERT_EQ(found.size(), p.says.size()) << finding_listing(found);
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].level, Level::Warning);
            EXPECT_NE(found[k].message.find(p.says[k]), std::string::npos) << finding_listing(found);
        }
    }
    // The generated projects of the benchmarks and the equivalence tests.
    for (uint64_t seed : {0, 3, 4}) {
        for (bool given : {false, true}) {
            zef::bench::ProjectShape shape;
            shape.seed = seed;
            shape.given_diameters = given;
            shape.pressure_nodes = seed == 0 ? 0 : 4;
            SCOPED_TRACE("generated, seed " + std::to_string(seed) + (given ? ", given diameters" : ""));
            const std::vector<Finding> found = check_file(write("generated.dat", zef::bench::generated_project(shape)));
            EXPECT_TRUE(found.empty()) << finding_listing(found);
        }
    }
}

// The terminal program: --check lists and exits 1 on a problem, asks nothing and writes no
// report; a normal run shows its findings on standard error only, progress lines unchanged;
// --strict fails before the first case.
TEST_F(DataCheck, TerminalCheckAndStrict) {
    std::vector<std::string> lines = sample;
    lines[71].replace(lines[71].find("4200"), 4, "42OO");
    write("bad.dat", joined(lines));
    write("RAV.DAT", joined(sample));

    zef::testing::ZefResult r = zef::testing::run_zef(dir_, "--check bad.dat");
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(r.lines[0],
              "72行目（口径と単価）: 警告: 数値の欄「42OO」は全体が数値ではありません。計算では 42 として読みます");
    EXPECT_EQ(r.lines[1], "データファイル「bad.dat」の確認: 警告 1 件");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "出力結果.txt"));

    r = zef::testing::run_zef(dir_, "--check");
    EXPECT_EQ(r.status, 0);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0], "データファイル「RAV.DAT」の確認: 問題はありません");

    const zef::testing::ZefResult clean = zef::testing::run_zef(dir_, "--yes RAV.DAT");
    r = zef::testing::run_zef(dir_, "--yes bad.dat");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(clean.err, "");
    EXPECT_NE(r.err.find("  72行目（口径と単価）: 警告: 数値の欄「42OO」"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("データファイルの確認: 警告 1 件（一覧は"), std::string::npos) << r.err;
    // The progress lines are as many as without the finding, and none of them holds it.
    EXPECT_EQ(r.lines.size(), clean.lines.size());
    for (const std::string& line : r.lines) EXPECT_EQ(line.find("42OO"), std::string::npos) << line;

    r = zef::testing::run_zef(dir_, "--yes --strict bad.dat");
    EXPECT_EQ(r.status, 1);
    bool strict_cause = false;
    for (const std::string& line : r.lines)
        strict_cause |= line.find("--strict のため計算しません") != std::string::npos;
    EXPECT_TRUE(strict_cause);
    for (const std::string& line : r.lines)
        EXPECT_EQ(line.find("口径検討"), std::string::npos) << "a case ran: " << line;

    const zef::testing::ZefResult refused = zef::testing::run_zef(dir_, "--check --output x.txt");
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("--check はデータファイルを確かめるだけです"), std::string::npos) << refused.err;
}

}  // namespace
