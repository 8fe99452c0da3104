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

#include "cli/terminal_options.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

using Result = zef::testing::ZefResult;

// Runs the zef terminal program end to end: each fixture test writes its data files into its own
// scratch folder, runs the binary there through run_zef with a scripted standard input, and checks
// the banner, the transcript lines, standard error and the exit status. Across the tests, status 0
// is a finished run, 1 a failure or a check with findings, 2 a usage error or a refused write, and
// 3 a run declined at the question. The last test instead calls parse_terminal_options in the
// process and checks the value it returns, field by field.
class Terminal : public zef::testing::ScratchFolderTest {
protected:
    // The folder becomes the prefix, the test's name and the process id, e.g.
    // zef_terminal_UsageAndVersion-<pid>, so each test starts empty.
    Terminal() : ScratchFolderTest("zef_terminal_") {}

    void write(const std::string& name, const std::string& text) {
        // Binary mode keeps the bytes exactly as given; the temporary stream is closed at the end
        // of the statement, so the file is complete before the next run reads it.
        std::ofstream(dir_ / name, std::ios::binary) << text;
    }

    // Every call rewrites stdin.txt, stdout.txt and stderr.txt in the same folder, so an earlier
    // run's output survives only in its returned Result.
    Result run(const std::string& args, const std::string& input) { return zef::testing::run_zef(dir_, args, input); }

    // The folder is fresh for each test, so a report found here was written by a run of this test.
    bool has_report() const { return fs::exists(dir_ / "出力結果.txt"); }
};

// The banner every run starts with, the time of day left out.
void expect_banner(const Result& r) {
    // Asserted first so that the fixed indices below never read past the end of a short
    // transcript.
    ASSERT_GE(r.lines.size(), 6u);
    EXPECT_EQ(r.lines[0], "");
    EXPECT_EQ(r.lines[1], "                          ゼフプログラム  ");
    EXPECT_EQ(r.lines[2], "");
    EXPECT_EQ(r.lines[3], "");
    // The start time varies, so only its shape is matched: a one- or two-digit hour, as in
    // 9:05:07.
    EXPECT_TRUE(std::regex_match(
        r.lines[4], std::regex("                          計算開始時間  ＝  [0-9]{1,2}:[0-9]{2}:[0-9]{2}")))
        << r.lines[4];
    EXPECT_EQ(r.lines[5], "");
}

TEST_F(Terminal, DeclinedAtTheFirstQuestion) {
    write("plan.dat", "comment\n*\n");
    // Each answer reruns the program in the same folder; the empty input gives end of input at the
    // first read.
    for (const char* answer : {"n\n", "いいえ\n", ""}) {  // end of input declines too
        Result r = run("plan.dat", answer);
        EXPECT_EQ(r.status, 3) << answer;
        expect_banner(r);
        // Six banner lines, then the question with the answer that was taken written after it.
        ASSERT_EQ(r.lines.size(), 7u) << answer;
        EXPECT_EQ(r.lines[6], "処理を続行しますか。 [はい/いいえ] いいえ");
        EXPECT_FALSE(has_report());
    }
}

TEST_F(Terminal, MissingDataFileFails) {
    Result r = run("missing.dat", "");
    EXPECT_EQ(r.status, 1);
    expect_banner(r);
    // The banner, the cause line and the closing notice.
    ASSERT_EQ(r.lines.size(), 8u);
    EXPECT_EQ(r.lines[6],
              "エラー内容: データファイル「missing.dat」を開けません: ファイルまたはフォルダが見つかりません");
    EXPECT_EQ(r.lines[7], "エラーが起こったため水理計算を終了します。 [ＯＫ]");
    EXPECT_FALSE(has_report());

    // With no data file named, the program falls back to RAV.DAT, which this folder does not hold,
    // so the failure is the same.
    Result by_default = run("--yes", "");  // RAV.DAT in the current folder
    EXPECT_EQ(by_default.status, 1);
    ASSERT_EQ(by_default.lines.size(), 8u);
    EXPECT_EQ(by_default.lines[6],
              "エラー内容: データファイル「RAV.DAT」を開けません: ファイルまたはフォルダが見つかりません");
}

TEST_F(Terminal, SampleProjectRunsToTheEnd) {
    // Copied into the scratch folder so that the run reads it there and its report lands there
    // too.
    write("RAV.DAT", zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT"));
    Result r = run("--yes --report-encoding utf-8", "");
    EXPECT_EQ(r.status, 0) << r.lines.back();
    expect_banner(r);
    // The header line is searched for rather than taken at a fixed index; the counts themselves
    // sit two lines below it.
    auto counts = std::find(r.lines.begin(), r.lines.end(), "    節点数      管網数    区間数    ");
    ASSERT_NE(counts, r.lines.end());
    EXPECT_EQ(*(counts + 2), "        20         8        21");
    EXPECT_EQ(r.lines.back(), "水理計算を終了します。 [ＯＫ]");
    EXPECT_TRUE(has_report());  // next to the data file

    // --output into folders that do not exist yet: they are made. --pdf is of no use to a
    // project whose report goes to the file, and the program says so.
    Result elsewhere = run("--yes --output new/sub/other.txt --pdf unused.pdf RAV.DAT", "");
    // The unused --pdf does not change the status; it only adds a note on standard error.
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_TRUE(fs::exists(dir_ / "new" / "sub" / "other.txt"));
    EXPECT_EQ(elsewhere.err,
              "zef: --pdf unused.pdf は使いませんでした: このデータの出力先は出力結果ファイル「new/sub/other.txt」です"
              "（制御パラメータの結果 = 1）\n");
    EXPECT_FALSE(fs::exists(dir_ / "unused.pdf"));
}

// zef --loops: the data file with its loop list made from the topology, written beside it or
// where --out says, never over the data file; a topology that cannot make a list writes nothing.
// The check points to it where the loop list does not match the topology.
TEST_F(Terminal, LoopListMadeFromTheTopology) {
    const std::string original = zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");
    std::string broken = original;
    // The six characters replaced are exactly "\n7,11\n", so the neighbouring lines stay as they
    // were.
    broken.replace(broken.find("\n7,11\n"), 6, "\n7\n");  // a loop of one name: link 7 → 11 in no loop
    write("RAV.DAT", broken);

    // The findings as the page lists them, and how many of them the loop list mends.
    const Result check = run("--check RAV.DAT", "");
    // Warnings alone are enough to make --check exit with 1.
    EXPECT_EQ(check.status, 1);
    ASSERT_FALSE(check.lines.empty());
    EXPECT_EQ(check.lines.back(),
              "データファイル「RAV.DAT」の確認: 警告 4 件（うち 4 件は管網構成のもので、zef --loops "
              "で管網構成を管路構成から作れます）");
    const Result run_with_findings = run("--yes RAV.DAT", "");
    // Only a substring is sought, since the list of findings is printed ahead of this summary on
    // standard error.
    EXPECT_NE(
        run_with_findings.err.find("データファイルの確認: 警告 4 件（一覧はこの上に出しました）（うち 4 件は管網構成"
                                   "のもので、zef --loops で管網構成を管路構成から作れます）\n"),
        std::string::npos)
        << run_with_findings.err;

    const Result made = run("--loops RAV.DAT", "");
    EXPECT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.err, "");
    // Eleven lines: the summary, one line for each of the 2 closed loops and 6 branches (8 in
    // all), the in/out check and the name of the written file.
    ASSERT_EQ(made.lines.size(), 11u);
    EXPECT_EQ(made.lines[0],
              "データファイル「RAV.DAT」の管路構成から管網構成を作りました: 閉管網 2、枝線 6、項目 38"
              "（管網の間の空行と終わりの E を含む）");
    EXPECT_EQ(made.lines[1], "  管網 1  枝線   1,2");
    EXPECT_EQ(made.lines[2], "  管網 2  閉管網 2,3,6,5,2");
    EXPECT_EQ(made.lines[9], "入と出はすべて管路構成に合っています");
    EXPECT_EQ(made.lines[10], "書いたファイル: RAV_管網.DAT");
    // The data file itself is left byte for byte as it was.
    EXPECT_EQ(zef::testing::read_file((dir_ / "RAV.DAT").string()), broken);
    // The made file checks with status 0, so the loop list mends all four warnings.
    EXPECT_EQ(run("--check RAV_管網.DAT", "").status, 0);

    const Result elsewhere = run("--loops RAV.DAT --out other.dat", "");
    EXPECT_EQ(elsewhere.status, 0);
    // With --out the content is the same as under the default name.
    EXPECT_EQ(zef::testing::read_file((dir_ / "other.dat").string()),
              zef::testing::read_file((dir_ / "RAV_管網.DAT").string()));

    // "./RAV.DAT" spells the data file's path another way and is still refused, with status 2 and
    // the file unchanged.
    const Result over = run("--loops RAV.DAT --out ./RAV.DAT", "");
    EXPECT_EQ(over.status, 2);
    EXPECT_NE(over.err.find("データファイルを守るため書きません"), std::string::npos) << over.err;
    EXPECT_EQ(zef::testing::read_file((dir_ / "RAV.DAT").string()), broken);

    std::string cut_off = original;
    // The 17 characters of node 20's line now give it a successor 21, a node the topology lacks,
    // so no loop list can be made.
    cut_off.replace(cut_off.find("20,  ,  ,  ,   0,"), 17, "20,21,  ,  ,   1,");
    write("cut.dat", cut_off);
    const Result refused = run("--loops cut.dat", "");
    EXPECT_EQ(refused.status, 1);
    // A refused run prints nothing on standard output and writes no file.
    EXPECT_TRUE(refused.lines.empty());
    EXPECT_NE(refused.err.find(
                  "zef: データファイル「cut.dat」123行目（管路構成）: エラー: 節点「20」の後続点 1「21」は管路構成に"
                  "ない節点です"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "cut_管網.DAT"));
}

// Answers to a question: はい and いいえ in every width and case, with blanks around them; an
// empty line is はい, the end of input いいえ; an answer not understood says which answers are
// and asks again.
TEST_F(Terminal, AnswersToTheQuestion) {
    write("plan.dat", "comment\n*\n");  // はい goes on to read it and fails; いいえ ends the run
    const std::string asked = "処理を続行しますか。 [はい/いいえ] ";
    struct Case {
        std::string input;
        int status;
        std::vector<std::string> not_understood;  // the answers said to be not understood, in order
    };
    const std::vector<Case> cases = {
        {"y\n", 1, {}},
        {"YES\n", 1, {}},
        {"ｙ\n", 1, {}},
        {"Ｙｅｓ\n", 1, {}},
        {"　はい　\r\n", 1, {}},
        {"\n", 1, {}},
        {" \t\n", 1, {}},
        {"N\n", 3, {}},
        {"ｎｏ\n", 3, {}},
        {"ＮＯ\n", 3, {}},
        {" いいえ\n", 3, {}},
        {"", 3, {}},
        {"maybe\nｏｋ\nｎ\n", 3, {"maybe", "ｏｋ"}},
        {"yess\n", 3, {"yess"}},  // then the end of input
        {"はいはい\ny\n", 1, {"はいはい"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        const Result r = run("plan.dat", c.input);
        EXPECT_EQ(r.status, c.status);
        // The six banner lines are skipped; the rest starts at the first question.
        std::vector<std::string> lines(r.lines.begin() + 6, r.lines.end());
        std::vector<std::string> expected;
        for (const std::string& answer : c.not_understood) {
            expected.push_back(asked);
            expected.push_back("「" + answer +
                               "」は答えとして分かりません。はい（y、yes、空行）か いいえ（n、no）で答えてください"
                               "（全角も可）");
        }
        // The last question shows the answer finally taken: いいえ for status 3, はい otherwise.
        expected.push_back(asked + (c.status == 3 ? "いいえ" : "はい"));
        // After はい the run goes on and prints more lines, so only as many lines as expected are
        // compared; a shorter transcript stays short and fails the comparison.
        lines.resize(std::min(lines.size(), expected.size()));
        EXPECT_EQ(lines, expected);
    }
}

TEST_F(Terminal, UsageAndVersion) {
    Result bad = run("--frobnicate", "");
    EXPECT_EQ(bad.status, 2);
    // rfind at position 0 returning 0 is a starts-with check.
    EXPECT_EQ(bad.err.rfind("zef: 知らないオプションです: --frobnicate\n使い方: zef ", 0), 0u) << bad.err;
    EXPECT_EQ(run("a.dat b.dat", "").status, 2);
    EXPECT_EQ(run("--report-encoding latin1 a.dat", "").status, 2);
    EXPECT_EQ(run("--pdf", "").status, 2);
    // An empty value for --pdf counts as a usage error just as a missing one does.
    EXPECT_EQ(run("--pdf '' a.dat", "").status, 2);

    // The help lists every option of the README's synopsis, and nothing goes to standard error.
    const Result help = run("--help", "");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    ASSERT_FALSE(help.lines.empty());
    EXPECT_EQ(help.lines[0].rfind("使い方: zef ", 0), 0u);
    const std::string readme = zef::testing::read_file(ZEF_SOURCE_DIR "/README.md");
    // The synopsis starts at the line beginning "zef [--yes]" and runs to the closing code fence.
    const size_t synopsis = readme.find("\nzef [--yes]");
    ASSERT_NE(synopsis, std::string::npos);
    const std::string synopsis_text = readme.substr(synopsis, readme.find("```", synopsis) - synopsis);
    std::string help_text;
    for (const std::string& line : help.lines) help_text += line + "\n";
    // Matches every long option name; an option named twice in the synopsis is checked twice.
    const std::regex option("--[a-z-]+");
    int options = 0;
    for (auto it = std::sregex_iterator(synopsis_text.begin(), synopsis_text.end(), option);
         it != std::sregex_iterator(); ++it, ++options) {
        const std::string name = it->str();
        // Each option must start a line of the help list, indented by two spaces and followed by a
        // space.
        EXPECT_NE(help_text.find("\n  " + name + " "), std::string::npos) << name;  // described in the list
    }
    // At least nine matches, so a synopsis that moved or shrank cannot pass with nothing checked.
    EXPECT_GE(options, 9);

    Result version = run("--version", "");
    EXPECT_EQ(version.status, 0);
    ASSERT_EQ(version.lines.size(), 1u);
    // The expected line is "zef " joined at compile time with the ZEF_VERSION string.
    EXPECT_EQ(version.lines[0], "zef " ZEF_VERSION);
}

// The command line as a value, in the process: what each form of it asks for.
TEST(TerminalOptions, ParsedIntoOneValue) {
    using Action = zef::TerminalOptions::Action;
    struct Case {
        std::vector<std::string> args;
        Action action;
        // RAV.DAT is what the parser reports when no data file is named; an empty error_start
        // means no usage error is expected.
        std::string data_file = "RAV.DAT";
        std::string error_start = "";
    };
    const Case cases[] = {
        {{}, Action::Run},
        {{"--yes", "--strict", "--output", "out/r.txt", "A.DAT"}, Action::Run, "A.DAT"},
        {{"--check", "B.DAT"}, Action::Check, "B.DAT"},
        {{"--check", "--strict"}, Action::UsageError, "RAV.DAT", "--check はデータファイルを確かめるだけです"},
        {{"--frobnicate", "--help"}, Action::UsageError, "RAV.DAT", "知らないオプションです: --frobnicate"},
        {{"A.DAT", "--version"}, Action::Version, "A.DAT"},
        {{"a.dat", "b.dat"}, Action::UsageError, "a.dat", "データファイルは一つだけ"},
        {{"--report-encoding", "latin1"}, Action::UsageError, "RAV.DAT", "--report-encoding の値「latin1」"},
        {{"--period", "2"}, Action::Run},  // checked with the exports, after parsing
        {{"--period", "0"}, Action::UsageError, "RAV.DAT", "--period には 1 以上"},
        {{"--output"}, Action::UsageError, "RAV.DAT", "--output の後に値を指定してください"},
        {{"--design", "n.inp", "--catalogue", "c.csv", "--min-head", "30", "--seed", "4", "--time-limit", "2.5"},
         Action::Design,
         "n.inp"},
        {{"--design", "n.inp"}, Action::UsageError, "n.inp", "--design には --min-head"},
        {{"--design", "--min-head", "30"}, Action::UsageError, "RAV.DAT", "--design の後に設計するファイル"},
        {{"--design", "n.inp", "--min-head", "3O"},
         Action::UsageError,
         "n.inp",
         "--min-head の値「3O」は数ではありません"},
        {{"--design", "n.inp", "--min-head", "30", "--seed", "1.5"}, Action::UsageError, "n.inp", "--seed の値「1.5」"},
        {{"--design", "n.inp", "--min-head", "30", "--threads", "0"},
         Action::UsageError,
         "n.inp",
         "--threads の値「0」"},
        {{"--design", "n.inp", "--min-head", "30", "--csv", "d"}, Action::UsageError, "n.inp", "--design は --check"},
        {{"--loops", "A.DAT", "--out", "B.DAT"}, Action::Loops, "A.DAT"},
        {{"--loops"}, Action::UsageError, "RAV.DAT", "--loops の後に管網構成を作るデータファイル"},
        {{"--loops", "A.DAT", "--yes"}, Action::UsageError, "A.DAT", "--loops と一緒に指定できるのは --out だけです"},
        {{"--loops", "A.DAT", "--seed", "3"}, Action::UsageError, "A.DAT", "--loops と一緒に"},
    };
    for (const Case& c : cases) {
        // "zef" is put in front as argv[0]; the char pointers taken below stay valid because
        // storage is not changed while they are used.
        std::vector<std::string> storage = c.args;
        storage.insert(storage.begin(), "zef");
        std::vector<char*> argv;
        for (std::string& a : storage) argv.push_back(a.data());
        const zef::TerminalOptions o = zef::parse_terminal_options(static_cast<int>(argv.size()), argv.data());
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(o.action, c.action) << o.usage_error;
        EXPECT_EQ(o.data_file, c.data_file);
        // starts_with an empty prefix is always true, so the next check makes sure the error is
        // empty exactly when none is expected.
        EXPECT_TRUE(o.usage_error.starts_with(c.error_start)) << o.usage_error;
        EXPECT_EQ(o.usage_error.empty(), c.error_start.empty());
    }
    // The flags and values the table does not inspect: yes, strict, output and pdf.
    const std::vector<std::string> full = {"zef", "--yes", "--strict", "--output", "r.txt", "--pdf", "p.pdf"};
    std::vector<std::string> storage = full;
    std::vector<char*> argv;
    for (std::string& a : storage) argv.push_back(a.data());
    const zef::TerminalOptions o = zef::parse_terminal_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_TRUE(o.yes);
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.output, "r.txt");
    EXPECT_EQ(o.pdf, "p.pdf");

    // "-2.5" after --min-head is taken as the option's value, not as an option.
    std::vector<std::string> design = {"zef",  "--design",       "n.inp", "--catalogue", "c.csv", "--min-head",
                                       "-2.5", "--max-velocity", "1.5",   "--seed",      "42",    "--evaluations",
                                       "900",  "--threads",      "1",     "--out",       "o.inp"};
    argv.clear();
    for (std::string& a : design) argv.push_back(a.data());
    const zef::TerminalOptions d = zef::parse_terminal_options(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(d.design.catalogue, "c.csv");
    EXPECT_EQ(d.design.min_head, -2.5);
    EXPECT_EQ(d.design.max_velocity, 1.5);
    // Compared with 42u since the seed is held as an unsigned value.
    EXPECT_EQ(d.design.seed, 42u);
    EXPECT_EQ(d.design.evaluations, 900);
    EXPECT_EQ(d.design.threads, 1);
    EXPECT_EQ(d.design.out, "o.inp");
}

}  // namespace
