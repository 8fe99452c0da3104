#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "context/progress_log.h"
#include "context/report_sink.h"
#include "hydraulics/head_support.h"
#include "hydraulics/loop_pipe_support.h"
#include "io/data_file.h"
#include "io/system_reason.h"
#include "io/text_codec.h"
#include "state/calc_state.h"
#include "state/numeric.h"
#include "support/expect_failure.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"

using namespace zef;
using zef::testing::expect_failure;
using zef::testing::TestRun;

namespace {

TEST(Tables, BoundsAndLifecycle) {
    CalcState s;
    EXPECT_FALSE(s.node_demand.created());
    EXPECT_THROW(s.node_demand(1), RunFailure);  // not created
    s.node_demand.create(3);
    EXPECT_EQ(s.node_demand(0), 0.0f);
    s.node_demand(3) = 2.5f;
    EXPECT_EQ(s.node_demand(3), 2.5f);
    EXPECT_THROW(s.node_demand(4), RunFailure);
    EXPECT_THROW(s.node_demand(-1), RunFailure);
    s.node_demand.create(5);  // creating again discards the contents
    EXPECT_EQ(s.node_demand(3), 0.0f);
    s.node_demand.release();
    EXPECT_THROW(s.node_demand(0), RunFailure);
    EXPECT_THROW(s.loop_pipe_count.create(-1), RunFailure);  // a loop without names

    s.loop_pipe_flow.create(2, 1);
    s.loop_pipe_flow(2, 1) = 0.25;
    EXPECT_EQ(s.loop_pipe_flow.column(1)[2], 0.25);
    EXPECT_THROW(s.loop_pipe_flow(3, 1), RunFailure);
    EXPECT_THROW(s.loop_pipe_flow(2, 2), RunFailure);
    EXPECT_NE(std::string(expect_failure([&] { s.loop_pipe_flow(3, 0); }).what()).find("loop_pipe_flow"),
              std::string::npos);
    EXPECT_EQ(s.soil_name.created(), false);
    EXPECT_EQ(s.project_name, "");
    EXPECT_EQ(s.node_count, 0.0f);
}

TEST(Numeric, StoringRoundsOnceAndFailsOutOfRange) {
    EXPECT_EQ(count_of(2.5f), 2);
    EXPECT_EQ(count_of(3.5f), 4);
    EXPECT_EQ(count_of(-2.5f), -2);
    EXPECT_EQ(to_long(1.5), 2);
    EXPECT_EQ(to_integer(32767.4), 32767);
    EXPECT_THROW(to_integer(32767.5), RunFailure);  // rounds to 32768
    EXPECT_THROW(to_long(3e9), RunFailure);
    EXPECT_THROW(checked_double(NAN), RunFailure);
}

// Every way a Single is stored follows one rule: a double that rounds to a finite float is
// stored as that float, one that rounds to infinity fails. The boundary lies half a unit
// above FLT_MAX, where the tie rounds to the even neighbour, infinity.
TEST(Numeric, EveryStoreOfASingleFollowsOneRule) {
    const double flt_max = FLT_MAX;
    const double overflow = 0x1.ffffffp127;  // FLT_MAX plus half its last unit
    struct Case {
        double value;
        bool stored;
        float expected;
    };
    const Case cases[] = {
        {0.1, true, 0.1f},
        {flt_max, true, FLT_MAX},
        {std::nextafter(flt_max, INFINITY), true, FLT_MAX},
        {std::nextafter(overflow, 0.0), true, FLT_MAX},  // just below the tie: rounds down
        {overflow, false, 0},                            // the tie rounds to infinity
        {-std::nextafter(overflow, 0.0), true, -FLT_MAX},
        {-overflow, false, 0},
        {1e39, false, 0},
        {1e-50, true, 0.0f},  // underflows to zero: a finite float
        {INFINITY, false, 0},
        {-INFINITY, false, 0},
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
    };
    TestRun t;
    CalcState& s = t.st;
    s.pipe_start_grade.create(1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(fits_single(c.value), c.stored);
        // The named stores: plain, with a description built on failure, of a loop pipe, into a table.
        const std::function<float()> stores[] = {
            [&] { return to_single(c.value); },
            [&] { return to_single(c.value, [] { return std::string("値"); }); },
            [&] { return single_at(c.value, s, 1, 1, "損失水頭"); },
            [&] {
                store_single(s.pipe_start_grade, 1, 1, c.value);
                return s.pipe_start_grade(1, 1);
            },
        };
        for (const auto& store : stores) {
            if (c.stored) EXPECT_EQ(store(), c.expected);
            else EXPECT_THROW(store(), RunFailure);
        }
        // A Single field of the data file holds what the same value stores.
        if (std::isfinite(c.value)) {
            char text[64];
            std::snprintf(text, sizeof text, "*\n%.17g\n", c.value);
            DataFile f;
            f.open_text("RAV.DAT", text);
            f.skip_to_marker();
            if (c.stored) EXPECT_EQ(f.read_single(), c.expected);
            else EXPECT_THROW(f.read_single(), RunFailure);
        }
    }
}

TEST(TextCodec, Cp932RoundTripAndReplacement) {
    const std::string text = "管路網水理計算　ＭＳ 明朝 ｷｬﾝｾﾙ ～①";
    std::string sjis = utf8_to_cp932(text);
    EXPECT_FALSE(is_valid_utf8(sjis));
    EXPECT_EQ(cp932_to_utf8(sjis), text);
    EXPECT_EQ(utf8_to_cp932("管"), "\x8A\xC7");
    EXPECT_EQ(utf8_to_cp932("a한b"), "a?b");  // not in the code page
    EXPECT_EQ(char_count("節点 AB　"), 6u);
    EXPECT_EQ(char_substr("節点ABC", 1, 3), "点AB");
}

TEST(TextCodec, WellFormedUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ASCII longer than eight bytes", true},
        {"節点 A　ｶﾅ 😀", true},
        {"\xC3\xA9", true},                   // two bytes
        {"\xF4\x8F\xBF\xBF", true},           // the last code point
        {"\xC0\x80", false},                  // overlong
        {"\xE0\x80\x80", false},              // overlong
        {"\xED\xA0\x80", false},              // a surrogate
        {"\xF4\x90\x80\x80", false},          // beyond U+10FFFF
        {"abcdefghijklmnop\xE3\x81", false},  // cut short after a run of ASCII
        {"abc\200def", false},                // a lone continuation byte (0x80; octal, which stops at three digits)
        {"\x8A\xC7", false},                  // Shift_JIS
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(is_valid_utf8(text), valid) << text;
}

// The system's reasons not in the table read as the system's own text with the error number;
// an error code of the file system library reads as the errno it stands for.
TEST(SystemReason, OthersAndErrorCodes) {
    EXPECT_EQ(zef::system_reason(EDOM),
              std::string(std::strerror(EDOM)) + "（エラー番号 " + std::to_string(EDOM) + "）");
    EXPECT_EQ(zef::system_reason(0), zef::system_reason(EIO));  // a failure that left no number
    EXPECT_NE(zef::system_reason(EIO).find("ディスク"), std::string::npos);
    std::error_code ec;
    std::filesystem::create_directories("/dev/null/folder", ec);
    ASSERT_TRUE(ec);
    EXPECT_EQ(zef::system_reason(ec), "パスの途中にフォルダでないものがあります");
    EXPECT_EQ(zef::system_reason(std::make_error_code(std::errc::read_only_file_system)), zef::system_reason(EROFS));
}

TEST(Report, FileLinesAndColumns) {
    namespace fs = std::filesystem;
    fs::path dir = zef::testing::scratch_path("zef_report_test");
    fs::create_directories(dir);
    TestRun t;
    t.run.report.path = (dir / "出力結果.txt").string();
    t.st.output_target = 1;
    report_open(t.run);
    EXPECT_EQ(t.st.report_is_open, 1);
    report_line(t.run, "事業名");
    report_blank(t.run);
    report_new_page(t.run);  // leaves no trace in the file
    report_line_at(t.run, 10, "x");
    report_line_at(t.run, 0, "y");
    std::string title(80, 'T');
    report_line_pair(t.run, title, 128, "P1");  // same line, at column 128
    report_line_pair(t.run, "abc", 4, "d");     // text1 ends right before column 4
    report_line_pair(t.run, "abcd", 4, "e");    // text1 reaches column 4: next line
    report_line_pair(t.run, "ＡＢ", 5, "f");    // columns count characters
    report_close(t.run);
    std::string expected = "\x8E\x96\x8B\xC6\x96\xBC\r\n\r\n" + std::string(9, ' ') + "x\r\ny\r\n" + title +
                           std::string(47, ' ') + "P1\r\nabcd\r\nabcd\r\n   e\r\n\x82\x60\x82\x61  f\r\n";
    EXPECT_EQ(zef::testing::read_file(t.run.report.path), expected);
    fs::remove_all(dir);
}

TEST(Report, PrinterTargetWithoutPrinterFailsClearly) {
    TestRun t;
    t.st.output_target = 2;
    EXPECT_NE(std::string(expect_failure([&] { report_open(t.run); }).what()).find("プリンタ"), std::string::npos);
    EXPECT_EQ(t.st.report_is_open, 1);
    report_close(t.run);  // nothing was opened: closing does nothing
}

// The printer target: font and page set-up first, then the lines as the file would hold
// them, a new sheet at every page break, the document ended on closing; no report file.
TEST(Report, PrinterTargetGetsLinesAndPages) {
    struct RecordingPrinter : Printer {
        std::vector<std::string> calls;
        void set_font(const std::string& name, double points) override {
            calls.push_back("font " + name + " " + std::to_string(static_cast<int>(points)));
        }
        void set_orientation(int16_t o) override { calls.push_back("orientation " + std::to_string(o)); }
        void print_line(const std::string& text) override { calls.push_back("line " + text); }
        void new_page() override { calls.push_back("page"); }
        void end_document() override { calls.push_back("end"); }
    };
    struct PrinterUi : zef::testing::ScriptedUi {
        std::shared_ptr<RecordingPrinter> printer = std::make_shared<RecordingPrinter>();
        std::shared_ptr<Printer> default_printer(std::string&) override { return printer; }
    } ui;
    zef::Run run(ui);
    run.st.output_target = 0;
    run.report.path = zef::testing::scratch_path("zef_printer_target.txt").string();
    std::filesystem::remove(run.report.path);
    report_open(run);
    report_line(run, "水理計算書");
    report_new_page(run);
    report_line_at(run, 3, "x");
    report_line_pair(run, "ab", 5, "P1");
    report_blank(run);
    report_close(run);
    EXPECT_EQ(ui.printer->calls, (std::vector<std::string>{"font ＭＳ 明朝 12", "orientation 2", "line 水理計算書",
                                                           "page", "line   x", "line ab  P1", "line ", "end"}));
    EXPECT_FALSE(std::filesystem::exists(run.report.path));
}

TEST(Dialogs, QuestionsAndMessages) {
    TestRun t;
    t.ui.answers = {true, false};
    confirm_continue(t.run);
    EXPECT_EQ(t.st.message_answer, 6);
    EXPECT_THROW(confirm_continue(t.run), RunDeclined);
    EXPECT_EQ(t.st.message_answer, 7);
    EXPECT_EQ(std::get<int16_t>(t.st.dialog_result), 7);
    show_end_message(t.run, {{"出力結果", "出力結果.txt"}});
    ASSERT_EQ(t.ui.dialogs.size(), 3u);
    EXPECT_EQ(t.ui.dialogs[0].text, "処理を続行しますか。");
    EXPECT_EQ(t.ui.dialogs[0].kind, zef::testing::ScriptedUi::Dialog::Kind::Question);
    EXPECT_EQ(t.ui.dialogs[0].title, "水理計算");
    EXPECT_EQ(t.ui.dialogs[2].text, "水理計算を終了します。");
    EXPECT_EQ(t.ui.dialogs[2].kind, zef::testing::ScriptedUi::Dialog::Kind::Completed);
    EXPECT_EQ(t.st.message_title, "水理計算");
}

}  // namespace
