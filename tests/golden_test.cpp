// Whole runs of the terminal program on the projects of tests/data/golden: the report and the
// standard output must equal the recorded <name>.report and <name>.transcript byte for byte,
// with every time of day in the transcript masked. scripts/regen-golden.sh records them anew.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

namespace fs = std::filesystem;

namespace {

const fs::path kGoldenDir = fs::path(ZEF_SOURCE_DIR) / "tests" / "data" / "golden";

// The project names (data file stems), sorted.
std::vector<std::string> golden_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(kGoldenDir, ec))
        if (entry.path().extension() == ".dat") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Times of day (H:MM:SS) vary from run to run; the same rule is in scripts/regen-golden.sh.
std::string mask_times(const std::string& text) {
    static const std::regex time_of_day("[0-9]{1,2}:[0-9]{2}:[0-9]{2}");
    return std::regex_replace(text, time_of_day, "0:00:00");
}

std::vector<std::string> split_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A line for reading in a failure message: UTF-8, a line-end CR shown as \r.
std::string readable(std::string line, bool cp932) {
    bool cr = !line.empty() && line.back() == '\r';
    if (cr) line.pop_back();
    return "\"" + (cp932 ? zef::cp932_to_utf8(line) : line) + "\"" + (cr ? "\\r" : "");
}

// Empty when equal; otherwise the file, the first line that differs and both versions of it.
std::string first_difference(const std::string& file, const std::string& expected, const std::string& actual,
                             bool cp932) {
    if (expected == actual) return "";
    const auto want = split_lines(expected), got = split_lines(actual);
    size_t n = 0;
    while (n < want.size() && n < got.size() && want[n] == got[n]) ++n;
    std::ostringstream msg;
    msg << file << ": first difference at line " << n + 1
        << "\n  expected: " << (n < want.size() ? readable(want[n], cp932) : "(end of file)")
        << "\n  actual:   " << (n < got.size() ? readable(got[n], cp932) : "(end of file)");
    if (n == want.size() && n == got.size()) msg << "\n  (the files differ only after the last line end)";
    return msg.str();
}

class GoldenProject : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        dir_ = zef::testing::scratch_path("zef_golden_" + GetParam());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_P(GoldenProject, ReportAndTranscriptAsRecorded) {
    const std::string name = GetParam();
    const fs::path data = kGoldenDir / (name + ".dat");
    const fs::path expected_report = kGoldenDir / (name + ".report");
    const fs::path expected_transcript = kGoldenDir / (name + ".transcript");
    ASSERT_TRUE(fs::exists(expected_report) && fs::exists(expected_transcript))
        << name << ": expected files missing; record them with scripts/regen-golden.sh";

    const std::string cmd = "cd '" + dir_.string() + "' && '" ZEF_BINARY "' --yes --output report '" + data.string() +
                            "' < /dev/null > stdout.txt 2> stderr.txt";
    const int raw = std::system(cmd.c_str());
    const int status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const std::string transcript = zef::testing::read_file((dir_ / "stdout.txt").string());
    EXPECT_EQ(status, 0) << name << ": the run did not complete; its last lines:\n"
                         << transcript.substr(transcript.size() > 600 ? transcript.size() - 600 : 0);

    const std::string report_diff =
        first_difference(expected_report.filename().string(), zef::testing::read_file(expected_report.string()),
                         zef::testing::read_file((dir_ / "report").string()), true);
    if (!report_diff.empty()) ADD_FAILURE() << report_diff;
    const std::string transcript_diff =
        first_difference(expected_transcript.filename().string(), zef::testing::read_file(expected_transcript.string()),
                         mask_times(transcript), false);
    if (!transcript_diff.empty()) ADD_FAILURE() << transcript_diff;
}

INSTANTIATE_TEST_SUITE_P(Projects, GoldenProject, ::testing::ValuesIn(golden_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// The comparison names the first differing line and shows both versions decoded.
TEST(GoldenComparison, NamesTheFirstDifferingLine) {
    EXPECT_EQ(first_difference("a.report", "x\r\ny\r\n", "x\r\ny\r\n", true), "");
    const std::string cp932_title = zef::utf8_to_cp932("事業名");
    EXPECT_EQ(
        first_difference("a.report", "x\r\n" + cp932_title + "\r\nz\r\n", "x\r\n" + cp932_title + "!\r\nz\r\n", true),
        "a.report: first difference at line 2\n  expected: \"事業名\"\\r\n  actual:   \"事業名!\"\\r");
    EXPECT_EQ(first_difference("a.transcript", "x\ny\n", "x\n", false),
              "a.transcript: first difference at line 2\n  expected: \"y\"\n  actual:   (end of file)");
    EXPECT_EQ(first_difference("a.report", "x\r\n", "x\n", true),
              "a.report: first difference at line 1\n  expected: \"x\"\\r\n  actual:   \"x\"");
    EXPECT_EQ(mask_times("計算開始時間  ＝  9:05:07\n計算終了時間   =  23:59:00\n"),
              "計算開始時間  ＝  0:00:00\n計算終了時間   =  0:00:00\n");
}

}  // namespace
