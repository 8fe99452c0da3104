// Where the report may not go, and what a run does when its report cannot be written: the data
// file is never the report, a report that is not completely written fails the run with a
// cause that names the report and the system's reason, never with the end message, and the
// previous report stays until a run completes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "driver/run_driver.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
using zef::testing::read_file;
using zef::testing::ZefResult;

namespace {

const std::string kSample = read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");
const std::string kFailureLine = "エラーが起こったため水理計算を終了します。 [ＯＫ]";

class ReportTarget : public zef::testing::ScratchFolderTest {
protected:
    ReportTarget() : ScratchFolderTest("zef_target_") {}
    void SetUp() override {
        ScratchFolderTest::SetUp();
        std::ofstream(dir_ / "RAV.DAT", std::ios::binary) << kSample;
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir_ / "ro", fs::perms::owner_all, fs::perm_options::add, ec);
        ScratchFolderTest::TearDown();
    }

    // The files of the run's folder but the terminal's own.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (name != "stdin.txt" && name != "stdout.txt" && name != "stderr.txt") names.push_back(name);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // A failed run: exit status 1, the cause line, then the failure dialog; no end message.
    static std::string failure_cause(const ZefResult& r) {
        EXPECT_EQ(r.status, 1);
        EXPECT_GE(r.lines.size(), 2u);
        if (r.lines.size() < 2) return "";
        EXPECT_EQ(r.lines.back(), kFailureLine);
        for (const auto& line : r.lines) EXPECT_NE(line, "水理計算を終了します。 [ＯＫ]");
        return r.lines[r.lines.size() - 2];
    }
};

TEST_F(ReportTarget, DataFileIsNeverTheReport) {
    fs::create_symlink("RAV.DAT", dir_ / "link.txt");
    fs::create_hard_link(dir_ / "RAV.DAT", dir_ / "hard.txt");
    const std::vector<std::string> refused = {"--output RAV.DAT RAV.DAT",
                                              "--output ./RAV.DAT RAV.DAT",
                                              "--output '" + (dir_ / "RAV.DAT").string() + "' RAV.DAT",
                                              "--output link.txt RAV.DAT",
                                              "--output hard.txt RAV.DAT",
                                              "--output RAV.DAT",
                                              "--pdf RAV.DAT RAV.DAT",
                                              "--inp link.txt RAV.DAT"};
    for (const std::string& args : refused) {
        SCOPED_TRACE(args);
        const ZefResult r = zef::testing::run_zef(dir_, "--yes " + args);
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.lines.empty());  // refused before the run starts
        EXPECT_NE(r.err.find("はデータファイル「RAV.DAT」と同じファイルです"), std::string::npos) << r.err;
        EXPECT_EQ(read_file((dir_ / "RAV.DAT").string()), kSample);
        EXPECT_EQ(files(), (std::vector<std::string>{"RAV.DAT", "hard.txt", "link.txt"}));
    }

    // A data file named like the report: the report next to it would be the data file itself.
    fs::create_directories(dir_ / "p");
    std::ofstream(dir_ / "p" / "出力結果.txt", std::ios::binary) << kSample;
    const std::string cause = failure_cause(zef::testing::run_zef(dir_, "--yes p/出力結果.txt"));
    EXPECT_EQ(cause,
              "エラー内容: 出力結果ファイル「p/出力結果.txt」はデータファイル「p/出力結果.txt」と同じファイルです。"
              "データファイルを守るため出力結果を書きません（出力結果を開くとき）");
    EXPECT_EQ(read_file((dir_ / "p" / "出力結果.txt").string()), kSample);

    // A data file named like the report a failed run keeps: what the run wrote stays under the
    // name it was written to.
    const std::string failing = read_file(ZEF_SOURCE_DIR "/tests/data/bad/source_demand_in_last_case.dat");
    fs::create_directories(dir_ / "q");
    std::ofstream(dir_ / "q" / "出力結果（中断）.txt", std::ios::binary) << failing;
    const std::string kept_cause = failure_cause(zef::testing::run_zef(dir_, "--yes q/出力結果（中断）.txt"));
    EXPECT_TRUE(kept_cause.ends_with("。途中までの出力結果は「q/出力結果（作成中）.txt」に残しました")) << kept_cause;
    EXPECT_EQ(read_file((dir_ / "q" / "出力結果（中断）.txt").string()), failing);
    EXPECT_GT(fs::file_size(dir_ / "q" / "出力結果（作成中）.txt"), 1000u);
}

// The printer target that writes into the data file (zef-gui --pdf with that file chosen).
TEST_F(ReportTarget, PrintedDocumentIsNeverTheDataFile) {
    struct FilePrinter : zef::Printer {
        std::string path;
        void set_font(const std::string&, double) override {}
        void set_orientation(int16_t) override {}
        void print_line(const std::string&) override {}
        void new_page() override {}
        void end_document() override { ADD_FAILURE() << "the document was ended"; }
        std::string document_path() const override { return path; }
    };
    struct PrintingUi : zef::testing::ScriptedUi {
        std::string path;
        std::shared_ptr<zef::Printer> default_printer(std::string&) override {
            auto p = std::make_shared<FilePrinter>();
            p->path = path;
            return p;
        }
    } ui;
    ui.path = (dir_ / "RAV.DAT").string();
    zef::Run run(ui);
    run.st.data_file_path = (dir_ / "." / "RAV.DAT").string();
    std::string sample = kSample;
    const std::string controls = "    0,    1,    1,    1,    0,    1\n";
    sample.replace(sample.find(controls), controls.size(), "    0,    1,    1,    1,    0,    2\n");
    std::ofstream(dir_ / "RAV.DAT", std::ios::binary) << sample;
    EXPECT_EQ(zef::run_calculation(run), zef::RunOutcome::Failed);
    ASSERT_GE(ui.lines.size(), 1u);
    EXPECT_NE(ui.lines.back().find("印刷先のファイル「" + ui.path + "」はデータファイル「"), std::string::npos)
        << ui.lines.back();
    EXPECT_EQ(read_file((dir_ / "RAV.DAT").string()), sample);
}

TEST_F(ReportTarget, UnwritableReportFailsTheRun) {
    struct Case {
        std::string args, launcher, cause;
    };
    std::vector<Case> cases = {
        {"--output /dev/full RAV.DAT", "",
         "出力結果ファイル「/dev/full」に書き込めません: ディスクの空き容量が足りません"},
        {"--output . RAV.DAT", "", "出力結果ファイル「.」を作れません: ファイルではなくフォルダです"},
    };
    // A read-only folder: the report next to the data file, and one named by --output. The
    // superuser writes anywhere, so then the program runs as the user nobody.
    fs::create_directories(dir_ / "ro");
    std::ofstream(dir_ / "ro" / "RAV.DAT", std::ios::binary) << kSample;
    fs::permissions(dir_ / "ro", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    std::string as_user;
    if (geteuid() == 0) {
        if (std::system("setpriv --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "setpriv is needed as superuser";
        as_user = "setpriv --reuid=65534 --regid=65534 --clear-groups";
    }
    const std::string denied = "アクセスする権限がありません";
    cases.push_back({"ro/RAV.DAT", as_user, "出力結果ファイル「ro/出力結果.txt」を作れません: " + denied});
    cases.push_back(
        {"--output ro/report.txt RAV.DAT", as_user, "出力結果ファイル「ro/report.txt」を作れません: " + denied});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const std::string cause = failure_cause(zef::testing::run_zef(dir_, "--yes " + c.args, "", c.launcher));
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
    }
    EXPECT_EQ(files(), (std::vector<std::string>{"RAV.DAT", "ro"}));
}

// The report file is removed while the user answers a question: the next write out of the
// report fails the run, naming the file.
TEST_F(ReportTarget, ReportRemovedDuringTheRun) {
    struct RemovingUi : zef::testing::ScriptedUi {
        const zef::ReportFile* report = nullptr;
        bool ask_continue(const zef::Question& question) override {
            if (report && !report->writing_path().empty()) fs::remove(report->writing_path());
            return ScriptedUi::ask_continue(question);
        }
    } ui;
    zef::Run run(ui);
    ui.report = &run.report;
    run.st.data_file_path = (dir_ / "RAV.DAT").string();
    run.report.path = (dir_ / "出力結果.txt").string();
    EXPECT_EQ(zef::run_calculation(run), zef::RunOutcome::Failed);
    ASSERT_FALSE(ui.lines.empty());
    EXPECT_NE(ui.lines.back().find("出力結果ファイル「" + run.report.path +
                                   "」に書き込めません: 書き込み中のファイルが削除されたか置き換えられました"),
              std::string::npos)
        << ui.lines.back();
    for (const auto& d : ui.dialogs) EXPECT_NE(d.text, zef::kEndMessage);
    EXPECT_EQ(files(), std::vector<std::string>{"RAV.DAT"});
}

// The previous report stays until a run completes. A run that is declined or fails leaves it
// untouched and keeps what it wrote beside it, under the name its last line gives; a run whose
// new report cannot take the old one's place fails before the end message; a completed run
// replaces it.
TEST_F(ReportTarget, PreviousReportStaysUntilTheRunCompletes) {
    // The complete report of the sample and the number of its questions, from a run elsewhere.
    fs::create_directories(dir_ / "ref");
    zef::testing::TestRun reference;
    reference.st.data_file_path = (dir_ / "RAV.DAT").string();
    reference.run.report.path = (dir_ / "ref" / "出力結果.txt").string();
    ASSERT_EQ(zef::run_calculation(reference.run), zef::RunOutcome::Completed);
    const std::string complete = read_file(reference.run.report.path);
    const int questions = reference.ui.questions();
    fs::remove_all(dir_ / "ref");

    const std::string report = (dir_ / "出力結果.txt").string();
    const std::string kept = (dir_ / "出力結果（中断）.txt").string();
    const std::string whole = (dir_ / "出力結果（新）.txt").string();
    const std::string previous = "前回の出力結果\r\n";
    std::ofstream(report, std::ios::binary) << previous;
    const std::string note = "途中までの出力結果は「" + kept + "」に残しました（「" + report + "」は前回のままです）";
    // The kept report is what the run wrote before it stopped: a beginning of `whole`.
    const auto expect_kept_beginning_of = [&](const std::string& whole) {
        const std::string text = read_file(kept);
        EXPECT_GT(text.size(), 1000u);
        EXPECT_LE(text.size(), whole.size());
        EXPECT_EQ(whole.compare(0, text.size(), text), 0);
    };
    const auto run = [&](zef::testing::TestRun& t, const std::string& data_file) {
        t.st.data_file_path = data_file;
        t.run.report.path = report;
        return zef::run_calculation(t.run);
    };

    // いいえ at the last question.
    zef::testing::TestRun declined;
    declined.ui.answers.assign(questions - 1, true);
    declined.ui.answers.push_back(false);
    EXPECT_EQ(run(declined, (dir_ / "RAV.DAT").string()), zef::RunOutcome::Declined);
    EXPECT_EQ(declined.ui.lines.back(), "処理を中止しました。" + note);
    EXPECT_EQ(read_file(report), previous);
    expect_kept_beginning_of(complete);

    // A failure in the last case.
    zef::testing::TestRun failed;
    EXPECT_EQ(run(failed, ZEF_SOURCE_DIR "/tests/data/bad/source_demand_in_last_case.dat"), zef::RunOutcome::Failed);
    EXPECT_TRUE(failed.ui.lines.back().ends_with("。" + note)) << failed.ui.lines.back();
    EXPECT_EQ(read_file(report), previous);
    expect_kept_beginning_of(read_file(ZEF_SOURCE_DIR "/tests/data/golden/given_flows.report"));

    // The new report cannot take the old one's place (a folder of that name appeared during the
    // run): the run fails instead of ending with the end message, and keeps the whole report
    // under a name of its own, saying that it is whole.
    struct FolderMakingUi : zef::testing::ScriptedUi {
        fs::path report;
        int last_question = 0;
        bool ask_continue(const zef::Question& question) override {
            if (questions() + 1 == last_question) {
                fs::remove(report);
                fs::create_directories(report / "x");
            }
            return ScriptedUi::ask_continue(question);
        }
    };
    {
        FolderMakingUi ui;
        ui.report = report;
        ui.last_question = questions;
        zef::Run blocked(ui);
        blocked.st.data_file_path = (dir_ / "RAV.DAT").string();
        blocked.report.path = report;
        EXPECT_EQ(zef::run_calculation(blocked), zef::RunOutcome::Failed);
        const std::string& line = ui.lines.back();
        EXPECT_EQ(
            line.rfind("エラー内容: 出力結果ファイル「" + report +
                           "」を新しい出力結果に置き換えられません: ファイルではなくフォルダです（計算の終了処理中）。"
                           "新しい出力結果は最後まで書けています。「" +
                           whole + "」に残しました",
                       0),
            0u)
            << line;
        for (const auto& d : ui.dialogs) EXPECT_NE(d.text, zef::kEndMessage);
        EXPECT_EQ(read_file(whole), complete);
        fs::remove_all(report);
    }

    // Completed: the new report in the old one's place; what the stopped runs kept stays.
    std::ofstream(report, std::ios::binary) << previous;
    zef::testing::TestRun completed;
    EXPECT_EQ(run(completed, (dir_ / "RAV.DAT").string()), zef::RunOutcome::Completed);
    EXPECT_EQ(read_file(report), complete);
    EXPECT_EQ(read_file(whole), complete);
    expect_kept_beginning_of(read_file(ZEF_SOURCE_DIR "/tests/data/golden/given_flows.report"));
    EXPECT_EQ(files(),
              (std::vector<std::string>{"RAV.DAT", "出力結果.txt", "出力結果（中断）.txt", "出力結果（新）.txt"}));
}

}  // namespace
