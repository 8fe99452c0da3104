// The terminal front-end as scripts use it: its transcript on standard output and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using Result = zef::testing::ZefResult;

class Terminal : public zef::testing::ScratchFolderTest {
protected:
    Terminal() : ScratchFolderTest("zef_terminal_") {}

    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    Result run(const std::string& args, const std::string& input) { return zef::testing::run_zef(dir_, args, input); }

    bool has_report() const { return fs::exists(dir_ / "出力結果.txt"); }
};

// The banner every run starts with, the time of day left out.
void expect_banner(const Result& r) {
    ASSERT_GE(r.lines.size(), 6u);
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(r.lines[1], "                          ゼフプログラム  ");
    EXPECT_EQ(r.lines[2], "");
    EXPECT_EQ(r.lines[3], "");
    EXPECT_TRUE(std::regex_match(
        r.lines[4], std::regex("                          計算開始時間  ＝  [0-9]{1,2}:[0-9]{2}:[0-9]{2}")))
        << r.lines[4];
    EXPECT_EQ(r.lines[5], "");
}

TEST_F(Terminal, DeclinedAtTheFirstQuestion) {
    write("plan.dat", "comment\n*\n");
    for (const char* answer : {"n\n", "いいえ\n", ""}) {  // end of input declines too
        Result r = run("plan.dat", answer);
        EXPECT_EQ(r.status, 3) << answer;
        expect_banner(r);
        ASSERT_EQ(r.lines.size(), 7u) << answer;
        EXPECT_EQ(r.lines[6], "処理を続行しますか。 [はい/いいえ] いいえ");
        EXPECT_FALSE(has_report());
    }
}

TEST_F(Terminal, MissingDataFileFails) {
    Result r = run("missing.dat", "");
    EXPECT_EQ(r.status, 1);
    expect_banner(r);
    ASSERT_EQ(r.lines.size(), 8u);
    EXPECT_EQ(r.lines[6], "エラー内容: データファイル「missing.dat」を開けません: ファイルがありません");
    EXPECT_EQ(r.lines[7], "エラーが起こったため水理計算を終了します。 [ＯＫ]");
    EXPECT_FALSE(has_report());

    Result by_default = run("--yes", "");  // RAV.DAT in the current folder
    EXPECT_EQ(by_default.status, 1);
    ASSERT_EQ(by_default.lines.size(), 8u);
    EXPECT_EQ(by_default.lines[6], "エラー内容: データファイル「RAV.DAT」を開けません: ファイルがありません");
}

TEST_F(Terminal, SampleProjectRunsToTheEnd) {
    write("RAV.DAT", zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT"));
    Result r = run("--yes --report-encoding utf-8", "");
    EXPECT_EQ(r.status, 0) << r.lines.back();
    expect_banner(r);
    auto counts = std::find(r.lines.begin(), r.lines.end(), "    節点数      管網数    区間数    ");
    ASSERT_NE(counts, r.lines.end());
    EXPECT_EQ(*(counts + 2), "        20         8        21");
    EXPECT_EQ(r.lines.back(), "水理計算を終了します。 [ＯＫ]");
    EXPECT_TRUE(has_report());  // next to the data file

    Result elsewhere = run("--yes --output other.txt RAV.DAT", "");
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_TRUE(fs::exists(dir_ / "other.txt"));
}

TEST_F(Terminal, UsageAndVersion) {
    Result bad = run("--frobnicate", "");
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("usage: zef"), std::string::npos);
    EXPECT_EQ(run("a.dat b.dat", "").status, 2);
    EXPECT_EQ(run("--report-encoding latin1 a.dat", "").status, 2);
    EXPECT_EQ(run("--pdf", "").status, 2);
    EXPECT_EQ(run("--pdf '' a.dat", "").status, 2);
    Result version = run("--version", "");
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.lines.size(), 1u);
    EXPECT_EQ(version.lines[0], "zef " ZEF_VERSION);
}

}  // namespace
