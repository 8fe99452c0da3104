// One run of the page: the data file's bytes in, everything the page shows out. The run is
// the terminal program's, through the same interfaces: the transcript is what `zef` prints,
// the report what `zef --output` writes, and the questions are answered from a list.
//
// A question beyond the list is answered いいえ, as at the end of the terminal's input. A run
// is deterministic, so the page asks the user at question k by running with k - 1 answers:
// the run that stops there unanswered is the run that was answered いいえ there, and on はい
// it runs again with one answer more.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "export/grade_profile.h"
#include "io/report_file.h"
#include "io/user_interface.h"
#include "results/case_results.h"

namespace zef {

struct PageRunRequest {
    // The data file's name, without folders: the run reads it, and writes the report
    // 出力結果.txt, in the current folder.
    std::string file_name = "RAV.DAT";
    std::string data;           // the data file's bytes (CP932 or UTF-8)
    bool answer_yes = false;    // はい to every question (zef --yes)
    std::vector<bool> answers;  // otherwise the answers in order (true: はい)
    ReportEncoding encoding = ReportEncoding::Cp932;
    // Each progress line as the run appends it.
    std::function<void(const std::string&)> on_progress;
    // The time of day as the run shows it; the host clock when empty.
    std::function<std::string()> time_of_day;
};

// What the run told the page, in order: what the check of the data file found (its list in
// `detail`), a question (with its answer), and the end of the run (completed, failed or
// declined) with its message. `line` is the number of progress lines
// the run had appended before it.
struct PageEvent {
    enum class Type { Findings, Question, Completed, Failed, Declined };
    Type type = Type::Question;
    std::string text;
    std::string title;
    std::string detail;       // a failure's cause, where a declined run left the report
    bool answer = true;       // a question's: true はい
    bool unanswered = false;  // a question beyond the answers given (answered いいえ)
    size_t line = 0;
    std::vector<OutputPlace> outputs;                // of a completed run
    FindingSource source = FindingSource::DataFile;  // of findings: the data file's or the results'
};

// A final-pass case of the run: its period's number and name.
struct PagePeriod {
    int32_t period = 0;
    std::string name;
};

// The run's final-pass cases, kept so that the page asks for a period's tables when it shows
// them rather than every period's at the end of every run.
struct PageCases {
    ProfileSource source;
    std::vector<CaseResults> cases;  // in the order of `PageRunResult::periods`
};

// What the page shows of one case.
struct PagePeriodTables {
    std::string results_json;  // the case's results (write_case_results)
    std::string nodes_csv;     // the node table for download (UTF-8, CR LF, no byte-order mark)
    std::string pipes_csv;     // every loop pipe, for download
};
PagePeriodTables page_period_tables(const PageCases& cases, size_t k);

struct PageRunResult {
    int status = 0;          // zef's exit status: 0 completed, 1 failed, 3 declined
    std::string transcript;  // zef's standard output
    std::string report;      // the report file's bytes; empty when it was never created
    bool report_created = false;
    bool printed = false;             // the control parameters sent the report to the printer
    std::string report_text;          // the report as UTF-8 text: the file decoded, or the printed lines
    std::vector<size_t> page_starts;  // lines of report_text (from 0) that begin a new page
    int questions = 0;                // questions asked
    bool unanswered = false;          // the last question was beyond the answers given
    std::vector<PageEvent> events;
    std::string cause;  // the cause of a failure
    std::vector<PagePeriod> periods;
    PageCases cases;
    // What the check of the results found after the last case (shown also as a findings
    // event under the title "計算結果の確認").
    std::vector<Finding> result_findings;
};

// Runs the data file and removes it and the report from the current folder afterwards.
PageRunResult run_for_page(const PageRunRequest& request);

// Writes a data file of the page into the current folder under its name alone, whatever
// folders the name holds (RAV.DAT when it has none), and returns that name.
std::string put_page_file(const std::string& file_name, const std::string& data);

// The result as the page's module hands it over: JSON of the short members (the results'
// findings as "resultFindings", in the form of the check's findings: page_findings_json;
// "periods" as [{"period", "name"}]; "run", the number under which the cases are kept, 0 when
// they are not), and the long texts and bytes as named parts that the page decodes when it
// shows them: "report", "reportText" and "transcript".
struct PageReply {
    std::string json;
    std::vector<std::pair<std::string, std::string>> parts;
};
PageReply page_run_reply(PageRunResult result, int32_t run = 0);

// The cases of the latest runs, under the numbers the page gives them, for the page to ask for
// their periods' tables later. Keeping another run beyond `capacity` lets the oldest go.
class PageRunStore {
public:
    explicit PageRunStore(size_t capacity) : capacity_(capacity) {}
    void keep(int32_t run, PageCases cases);
    const PageCases* find(int32_t run) const;
    void release(int32_t run);

private:
    size_t capacity_;
    std::vector<std::pair<int32_t, PageCases>> runs_;  // oldest first
};

// The k-th period (from 0) of a kept run: JSON {"period", "name"} with the parts "results"
// (the case's results as JSON), "nodesCsv" and "pipesCsv"; or {"error": the cause} when the
// run is no longer kept or has no such period.
PageReply page_period_reply(const PageRunStore& store, int32_t run, size_t k);

}  // namespace zef
