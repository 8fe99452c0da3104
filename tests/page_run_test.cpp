// The page's runs (src/web): the answers from a list as the terminal reads them, the report
// for the browser's printing, and the JSON of the replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "io/text_codec.h"
#include "support/scratch_folder.h"
#include "support/test_support.h"
#include "web/json_writer.h"
#include "web/page_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kSample = zef::testing::read_file(ZEF_SOURCE_DIR "/examples/RAV.DAT");

// Runs in a folder of their own: the page's runs read and write in the current folder.
class PageRun : public zef::testing::InScratchFolderTest {
protected:
    PageRun() : InScratchFolderTest("zef_page_run_") {}

    zef::PageRunResult run(std::vector<bool> answers, bool yes = false, const std::string& data = kSample) {
        zef::PageRunRequest request;
        request.data = data;
        request.answers = std::move(answers);
        request.answer_yes = yes;
        request.time_of_day = [] { return std::string("9:05:07"); };
        return zef::run_for_page(request);
    }
};

// A question beyond the list is answered いいえ and marked unanswered; a いいえ of the list is
// an answer. Either way the run is the terminal's with the same input.
TEST_F(PageRun, AnswersComeFromTheListInOrder) {
    struct Case {
        std::vector<bool> answers;
        bool yes;
        int status, questions;
        bool unanswered;
    };
    const Case cases[] = {
        {{}, false, 3, 1, true},
        {{true, true}, false, 3, 3, true},
        {{true, false}, false, 3, 2, false},
        {{true, false, true}, false, 3, 2, false},
        {{}, true, 0, 22, false},
    };
    for (const Case& c : cases) {
        const zef::PageRunResult r = run(c.answers, c.yes);
        SCOPED_TRACE(c.answers.size());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.questions, c.questions);
        EXPECT_EQ(r.unanswered, c.unanswered);
        if (c.status == 3) {
            EXPECT_TRUE(r.transcript.ends_with("処理を続行しますか。 [はい/いいえ] いいえ\n"));
        }
        // The files of the run are gone from the folder afterwards.
        EXPECT_TRUE(fs::is_empty(dir_));
    }
}

TEST_F(PageRun, CompletedRunKeepsEveryPeriodAndItsProfiles) {
    zef::PageRunResult r = run({}, true);
    ASSERT_EQ(r.status, 0);
    ASSERT_TRUE(r.report_created);
    EXPECT_EQ(r.report_text, zef::cp932_to_utf8(r.report));
    std::vector<int32_t> periods;
    for (const zef::PagePeriod& p : r.periods) periods.push_back(p.period);
    EXPECT_EQ(periods, (std::vector<int32_t>{4, 3, 2, 1}));  // the cases run from the last period down
    // The tables of a period, made from the kept case when asked for.
    ASSERT_EQ(r.cases.cases.size(), 4u);
    for (size_t k = 0; k < 4; ++k) {
        const zef::PagePeriodTables t = zef::page_period_tables(r.cases, k);
        EXPECT_TRUE(t.nodes_csv.starts_with("節点名,")) << t.nodes_csv.substr(0, 40);
        EXPECT_TRUE(t.pipes_csv.starts_with("管網,位置,")) << t.pipes_csv.substr(0, 40);
        EXPECT_NE(t.results_json.find("\"period\":" + std::to_string(periods[k]) + ","), std::string::npos);
        EXPECT_NE(t.results_json.find("\"profiles\":[{\"project\":\"南原地区用水管路\""), std::string::npos)
            << t.results_json.substr(0, 200);
    }
    ASSERT_EQ(r.events.size(), 23u);
    EXPECT_EQ(r.events.back().type, zef::PageEvent::Type::Completed);
    EXPECT_EQ(r.events.back().text, "水理計算を終了します。");
    // The pages start in order, within the report.
    const size_t lines = static_cast<size_t>(std::count(r.report_text.begin(), r.report_text.end(), '\n'));
    ASSERT_GT(r.page_starts.size(), 2u);
    EXPECT_TRUE(std::is_sorted(r.page_starts.begin(), r.page_starts.end()));
    EXPECT_LE(r.page_starts.back(), lines);
}

// What the check of the results finds comes back in the reply, in the form of the check's
// findings, and as a findings event under its own heading; the sample has none.
TEST_F(PageRun, ResultFindingsComeBackInTheReply) {
    std::string pump = kSample;  // the reducing valve's minus sign forgotten: a 45 m pump
    const size_t at = pump.find("-45.0");
    ASSERT_NE(at, std::string::npos);
    pump[at] = ' ';
    const zef::PageRunResult r = run({}, true, pump);
    ASSERT_EQ(r.status, 0);
    ASSERT_EQ(r.result_findings.size(), 4u);  // one per period
    for (const zef::Finding& f : r.result_findings) {
        EXPECT_EQ(f.line, 117);
        EXPECT_EQ(f.level, zef::Finding::Level::Warning);
        EXPECT_NE(f.message.find("節点「14」のブースターポンプ"), std::string::npos) << f.message;
    }
    const auto titled = [&](const std::string& title) {
        return std::count_if(r.events.begin(), r.events.end(), [&](const zef::PageEvent& e) {
            return e.type == zef::PageEvent::Type::Findings && e.title == title;
        });
    };
    EXPECT_EQ(titled("計算結果の確認"), 1);
    EXPECT_EQ(titled("データファイルの確認"), 0);
    const zef::PageReply reply = zef::page_run_reply(r);
    const std::string first = "\"resultFindings\":[{\"line\":117,\"level\":\"警告\",\"section\":\"管路構成\",";
    EXPECT_NE(reply.json.find(first), std::string::npos) << reply.json.substr(0, 2000);
    EXPECT_NE(reply.json.find("\"title\":\"計算結果の確認\",\"line\":"), std::string::npos);
    EXPECT_NE(reply.json.find("\"source\":\"results\""), std::string::npos) << reply.json.substr(0, 2000);

    const zef::PageReply sample = zef::page_run_reply(run({}, true));
    EXPECT_NE(sample.json.find("\"resultFindings\":[],"), std::string::npos) << sample.json.substr(0, 2000);
}

// With the printer chosen by the control parameters the lines go to the page for printing,
// the same lines as the file holds, the same pages.
// What the check of the data file found is an event of its own after the reading, worded as
// the window words it, with the findings as `zef --check` prints them.
TEST_F(PageRun, FindingsOfTheReadingAreAnEvent) {
    const zef::PageRunResult r = run({}, true, zef::testing::read_file(ZEF_SOURCE_DIR "/tests/data/every_section.dat"));
    const auto found = std::find_if(r.events.begin(), r.events.end(),
                                    [](const zef::PageEvent& e) { return e.type == zef::PageEvent::Type::Findings; });
    ASSERT_NE(found, r.events.end());
    // The reading's findings come once, before the first question; what the results check finds
    // after the cases is a findings event of its own under its own heading.
    EXPECT_EQ(std::count_if(r.events.begin(), r.events.end(),
                            [](const zef::PageEvent& e) {
                                return e.type == zef::PageEvent::Type::Findings && e.title == "データファイルの確認";
                            }),
              1);
    EXPECT_EQ(found->title, "データファイルの確認");
    EXPECT_TRUE(found->text.starts_with("データファイルの確認で")) << found->text;
    // Every line of the list is a finding line of the transcript's check output.
    ASSERT_FALSE(found->detail.empty());
    EXPECT_LE(found->line, static_cast<size_t>(std::count(r.transcript.begin(), r.transcript.end(), '\n')));
    EXPECT_GT(found - r.events.begin(), 0) << "after the first question, which comes before the reading";
}

TEST_F(PageRun, PrinterTargetHandsTheLinesAndPagesToThePage) {
    std::string text = kSample;  // UTF-8
    // 結果, the last control parameter, from 1 (the file) to 0 (the printer).
    const size_t line = text.find("   3,   10,");
    ASSERT_NE(line, std::string::npos);
    const size_t end = text.find('\n', line);
    const size_t last = text.find_last_of('1', end);
    ASSERT_TRUE(last > line && last < end);
    text[last] = '0';

    const zef::PageRunResult file = run({}, true);
    const zef::PageRunResult printed = run({}, true, text);
    ASSERT_EQ(printed.status, 0);
    EXPECT_TRUE(printed.printed);
    EXPECT_FALSE(printed.report_created);
    EXPECT_TRUE(printed.report.empty());
    EXPECT_TRUE(printed.report_text == file.report_text);
    // The file keeps every page break; the printer none before the first line, after the
    // last or twice in a row.
    std::set<size_t> file_pages(file.page_starts.begin(), file.page_starts.end());
    file_pages.erase(0);
    file_pages.erase(static_cast<size_t>(std::count(file.report_text.begin(), file.report_text.end(), '\n')));
    EXPECT_EQ(std::vector<size_t>(file_pages.begin(), file_pages.end()), printed.page_starts);
}

TEST(JsonWriter, WritesNestedValuesWithEscapes) {
    zef::JsonWriter json;
    json.begin_object();
    json.key("text").value("a\"b\\c\r\n\t\x01節");
    json.key("list").begin_array().value(int32_t{-3}).value(0.1).value(1e21).value(HUGE_VAL).value(true).end_array();
    json.key("empty").begin_object().end_object();
    json.key("float").value(static_cast<double>(24.519001f));
    json.end_object();
    EXPECT_EQ(json.text(),
              "{\"text\":\"a\\\"b\\\\c\\r\\n\\t\\u0001節\",\"list\":[-3,0.1,1e+21,null,true],\"empty\":{},"
              "\"float\":24.519001007080078}");
}

// The page asks for a period of a kept run by its number; the oldest run goes when the store
// is full, a released one at once, and asking for either says so instead of failing.
TEST_F(PageRun, KeptRunsAnswerForTheirPeriodsUntilTheyGo) {
    zef::PageRunStore store(2);
    const zef::PageRunResult r = run({}, true);
    const int32_t first = 7, second = 8, third = 12;
    store.keep(first, r.cases);
    store.keep(second, r.cases);
    const zef::PageReply reply = zef::page_period_reply(store, first, 3);
    EXPECT_TRUE(reply.json.starts_with("{\"period\":1,\"name\":")) << reply.json;
    ASSERT_EQ(reply.parts.size(), 3u);
    EXPECT_EQ(reply.parts[1].first, "nodesCsv");
    EXPECT_EQ(reply.parts[1].second, zef::page_period_tables(r.cases, 3).nodes_csv);
    EXPECT_NE(zef::page_period_reply(store, second, 4).json.find("\"error\":\"この計算にその期別はありません\""),
              std::string::npos);

    store.keep(third, r.cases);  // the first goes
    EXPECT_EQ(store.find(first), nullptr);
    EXPECT_NE(store.find(second), nullptr);
    const zef::PageReply gone = zef::page_period_reply(store, first, 0);
    EXPECT_NE(gone.json.find("\"error\":\"この計算の結果は後の計算のために破棄しました"), std::string::npos)
        << gone.json;
    EXPECT_TRUE(gone.parts.empty());
    store.release(third);
    EXPECT_EQ(store.find(third), nullptr);
    EXPECT_NE(store.find(second), nullptr);
    // The run's reply names the number its cases are kept under, and lists the periods.
    EXPECT_NE(zef::page_run_reply(r, second).json.find("{\"period\":1,\"name\":\""), std::string::npos);
    EXPECT_NE(zef::page_run_reply(r, second).json.find("\"run\":" + std::to_string(second)), std::string::npos);
}

}  // namespace
