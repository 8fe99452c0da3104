/*
 * Runs a data file through run_calculation, with a PageUi and a PageResults that record events,
 * questions, finished cases and printed lines into one PageRunResult as the run goes. run_for_page
 * writes the file, turns the request's answers into an input stream and runs. It then takes the
 * report either from the PagePrinter or from the file written beside the data file, and deletes
 * the files. page_run_reply and page_period_reply turn results into JSON plus named byte parts.
 * PageRunStore keeps the cases of a bounded number of runs, so that a period's tables are made
 * only when the page asks for them.
 */
#include "web/page_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "context/progress_log.h"
#include "driver/run_driver.h"
#include "export/csv_export.h"
#include "frontend/findings_notice.h"
#include "frontend/transcript_ui.h"
#include "io/text_codec.h"
#include "results/case_results.h"
#include "results/results_observer.h"
#include "web/json_writer.h"
#include "web/page_check.h"
#include "web/results_json.h"

namespace zef {

namespace {

// The printer target of the page: the lines and page breaks, for the browser to print.
class PagePrinter final : public Printer {
public:
    // Fonts and orientation have no effect on the page's text, so they are ignored.
    void set_font(const std::string&, double) override {}
    void set_orientation(int16_t) override {}
    // Lines end with CR LF, and lines_ counts them so that page breaks can be recorded as line
    // indexes.
    void print_line(const std::string& text) override {
        text_ += text;
        text_ += "\r\n";
        ++lines_;
    }
    // A break before the first line, or two in a row, starts no empty page.
    void new_page() override {
        if (lines_ > 0 && (page_starts_.empty() || page_starts_.back() != lines_)) page_starts_.push_back(lines_);
    }
    void end_document() override {
        // A break after the last line would start a page with no lines, so it is dropped.
        if (!page_starts_.empty() && page_starts_.back() == lines_) page_starts_.pop_back();
    }

    // These fields are public because run_for_page reads them directly once the run has ended.
    std::string text_;
    size_t lines_ = 0;
    std::vector<size_t> page_starts_;
};

// The transcript's user interface with the answers given in advance, telling the page about
// every line and what happens.
class PageUi final : public TranscriptUi {
public:
    // Each override calls TranscriptUi first so that the transcript stays what the terminal
    // prints, then records an event. answer_yes goes to the base class, which uses it in answering
    // questions.
    PageUi(std::istream& answers, std::ostream& transcript, const PageRunRequest& request, PageRunResult& result)
        : TranscriptUi(answers, transcript, request.answer_yes), request_(request), result_(result) {}

    void append_progress_line(const std::string& text) override {
        TranscriptUi::append_progress_line(text);
        // lines_ counts progress lines; every event takes this count as its line.
        ++lines_;
        if (request_.on_progress) request_.on_progress(text);
    }

    void show_findings(const std::vector<Finding>& findings, FindingSource source) override {
        TranscriptUi::show_findings(findings, source);
        // Only the results' findings are collected apart; the data file's findings appear only as
        // events.
        if (source == FindingSource::Results)
            result_.result_findings.insert(result_.result_findings.end(), findings.begin(), findings.end());
        const FindingsNotice notice = findings_notice(findings, source);
        PageEvent e = event(PageEvent::Type::Findings, notice.text, notice.title);
        e.detail = notice.list;
        e.source = source;
        result_.events.push_back(std::move(e));
    }

    bool ask_continue(const Question& question) override {
        ++result_.questions;
        // A question is unanswered when the answers have run out. With two answers given, the
        // third question makes questions 3, which is greater than 2, so unanswered becomes true.
        // The flag is overwritten at every question, so it describes the latest one.
        result_.unanswered = !request_.answer_yes && static_cast<size_t>(result_.questions) > request_.answers.size();
        PageEvent e = event(PageEvent::Type::Question, question.text, question.title);
        e.unanswered = result_.unanswered;
        // The answer comes from TranscriptUi reading the prepared stream and is returned from the
        // stored event.
        e.answer = TranscriptUi::ask_continue(question);
        result_.events.push_back(std::move(e));
        return result_.events.back().answer;
    }

    void run_completed(const CompletionNotice& notice) override {
        TranscriptUi::run_completed(notice);
        PageEvent e = event(PageEvent::Type::Completed, notice.text, notice.title);
        e.outputs = notice.outputs;
        result_.events.push_back(std::move(e));
    }

    void run_failed(const FailureNotice& notice) override {
        TranscriptUi::run_failed(notice);
        // The cause is also kept on the result, for the reply's "cause" member.
        result_.cause = notice.cause;
        PageEvent e = event(PageEvent::Type::Failed, notice.text, notice.title);
        e.detail = notice.cause;
        result_.events.push_back(std::move(e));
    }

    void run_declined(const DeclineNotice& notice) override {
        // A declined run is not passed to TranscriptUi, and its event has no title.
        PageEvent e = event(PageEvent::Type::Declined, notice.text, "");
        e.detail = notice.detail;
        result_.events.push_back(std::move(e));
    }

    std::shared_ptr<Printer> default_printer(std::string&) override {
        // The UI keeps the printer it hands out, so that run_for_page can tell afterwards that the
        // report went to the printer rather than to a file.
        printer_ = std::make_shared<PagePrinter>();
        return printer_;
    }

    std::shared_ptr<PagePrinter> printer_;

private:
    // Stamps the event with the number of progress lines so far, which lets the page place it
    // within the transcript.
    PageEvent event(PageEvent::Type type, const std::string& text, const std::string& title) const {
        PageEvent e;
        e.type = type;
        e.text = text;
        e.title = title;
        e.line = lines_;
        return e;
    }

    const PageRunRequest& request_;
    PageRunResult& result_;
    size_t lines_ = 0;
};

// Keeps every final-pass case, for its tables to be made when the page asks for them.
class PageResults final : public ResultsObserver {
public:
    explicit PageResults(PageRunResult& result) : result_(result) {}
    void case_done(const Run& run, const CaseResults& results) override {
        // Cases are appended in the order the run finishes them, keeping periods and cases
        // parallel. The profile source is taken from the run at the first case only.
        result_.periods.push_back({results.period, results.period_name});
        if (result_.cases.cases.empty()) result_.cases.source = profile_source(run);
        result_.cases.cases.push_back(results);
    }

private:
    PageRunResult& result_;
};

std::string read_bytes(const std::filesystem::path& path) {
    // The file is opened at its end so that tellg gives the size. A failed open gives -1, clamped
    // to 0, and the resize to gcount trims a short read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::string put_page_file(const std::string& file_name, const std::string& data) {
    // filename() drops every folder, so "a/b.DAT" is written as "b.DAT"; an empty name or a dot
    // name falls back to RAV.DAT.
    std::string name = std::filesystem::path(file_name).filename().string();
    if (name.empty() || name == "." || name == "..") name = "RAV.DAT";
    // The stream is a temporary, so the file is closed at the end of this statement, before the
    // run reads it.
    std::ofstream(name, std::ios::binary) << data;
    return name;
}

PageRunResult run_for_page(const PageRunRequest& request) {
    PageRunResult result;
    std::error_code ec;
    std::filesystem::remove(kReportFileName, ec);  // before the data file, which may bear its name
    const std::string file_name = put_page_file(request.file_name, request.data);

    std::istringstream answers;
    {
        std::string lines;
        // Each answer becomes one line, "y" or "n", which the UI reads in order.
        for (const bool yes : request.answers) lines += yes ? "y\n" : "n\n";
        answers.str(lines);
    }
    std::ostringstream transcript;
    PageUi ui(answers, transcript, request, result);
    PageResults results(result);
    Run run(ui);
    // Without a clock from the request, the run keeps its own time_of_day.
    if (request.time_of_day) run.time_of_day = request.time_of_day;
    run.st.data_file_path = file_name;
    run.report.path = kReportFileName;
    run.report.encoding = request.encoding;
    // The module's files are in memory: the report is written when it is complete (or at a
    // question), not in blocks.
    run.report.write_size = SIZE_MAX;
    RunSettings settings;
    settings.results = &results;

    switch (run_calculation(run, settings)) {
        case RunOutcome::Completed: result.status = 0; break;
        case RunOutcome::Failed: result.status = 1; break;
        case RunOutcome::Declined: result.status = 3; break;
    }
    if (result.status != 3) result.unanswered = false;  // a later question had its answer
    result.transcript = transcript.str();

    // A printed report leaves no file, so its text and page breaks come from the PagePrinter, and
    // report stays empty.
    if (ui.printer_) {
        result.printed = true;
        result.report_text = ui.printer_->text_;
        result.page_starts = ui.printer_->page_starts_;
    } else if (const std::string written = result.status == 0 ? kReportFileName : run.report.kept_path();
               file_name != kReportFileName && std::filesystem::exists(written, ec)) {
        // A run that stopped keeps what it wrote beside the report, as zef does.
        result.report_created = true;
        // written is the report's own name when the run completed and the kept path otherwise. The
        // file is read only when the data file does not bear the report's name, since the data
        // file would otherwise be read as the report.
        result.report = read_bytes(written);
        // report keeps the raw bytes for download, while report_text is UTF-8 for display.
        result.report_text = request.encoding == ReportEncoding::Cp932 ? cp932_to_utf8(result.report) : result.report;
        result.page_starts = run.report.page_starts();
    }
    // Errors are ignored through ec, so a file that was never written causes no failure.
    std::filesystem::remove(file_name, ec);
    std::filesystem::remove(kReportFileName, ec);
    std::filesystem::remove(run.report.kept_path(), ec);
    return result;
}

namespace {

// Names the event types for the JSON; the final return covers a value outside the enum.
const char* event_type(PageEvent::Type type) {
    switch (type) {
        case PageEvent::Type::Findings: return "findings";
        case PageEvent::Type::Question: return "question";
        case PageEvent::Type::Completed: return "completed";
        case PageEvent::Type::Failed: return "failed";
        case PageEvent::Type::Declined: return "declined";
    }
    return "";
}

void write_event(JsonWriter& json, const PageEvent& e) {
    json.begin_object();
    json.key("type").value(event_type(e.type));
    json.key("text").value(e.text);
    json.key("title").value(e.title);
    json.key("line").value(e.line);
    // Questions carry answer and unanswered instead of detail. Findings also add their source, and
    // completed runs their output places.
    if (e.type == PageEvent::Type::Question) {
        json.key("answer").value(e.answer);
        json.key("unanswered").value(e.unanswered);
    } else {
        json.key("detail").value(e.detail);
    }
    if (e.type == PageEvent::Type::Findings)
        json.key("source").value(e.source == FindingSource::Results ? "results" : "dataFile");
    if (e.type == PageEvent::Type::Completed) {
        json.key("outputs").begin_array();
        for (const OutputPlace& o : e.outputs)
            json.begin_object().key("what").value(o.what).key("where").value(o.where).end_object();
        json.end_array();
    }
    json.end_object();
}

}  // namespace

PagePeriodTables page_period_tables(const PageCases& cases, size_t k) {
    // at() throws on an index out of range; page_period_reply checks the index before it calls
    // here.
    const CaseResults& results = cases.cases.at(k);
    JsonWriter json;
    write_case_results(json, cases.source, results);
    return {json.take(), node_results_csv(results), pipe_results_csv(results)};
}

void PageRunStore::keep(int32_t run, PageCases cases) {
    // Releasing first means that keeping a number again replaces its cases rather than holding two
    // entries. A capacity of 0 keeps nothing, and at capacity the oldest entry, at the front, is
    // erased.
    release(run);
    if (capacity_ == 0) return;
    if (runs_.size() >= capacity_) runs_.erase(runs_.begin());
    runs_.emplace_back(run, std::move(cases));
}

const PageCases* PageRunStore::find(int32_t run) const {
    // This is a linear search. The pointer it returns may be invalidated by the next keep or
    // release, since both change the vector.
    for (const auto& [number, cases] : runs_)
        if (number == run) return &cases;
    return nullptr;
}

void PageRunStore::release(int32_t run) {
    std::erase_if(runs_, [run](const auto& kept) { return kept.first == run; });
}

PageReply page_period_reply(const PageRunStore& store, int32_t run, size_t k) {
    PageReply reply;
    JsonWriter json;
    json.begin_object();
    const PageCases* cases = store.find(run);
    // A run that is no longer kept and a period out of range get different messages; the first
    // asks the user to run the calculation again.
    if (!cases || k >= cases->cases.size()) {
        json.key("error").value(cases ? "この計算にその期別はありません"
                                      : "この計算の結果は後の計算のために破棄しました。もう一度計算してください");
        json.end_object();
        // An error reply has no parts.
        reply.json = json.text();
        return reply;
    }
    const CaseResults& results = cases->cases[k];
    json.key("period").value(results.period);
    json.key("name").value(results.period_name);
    json.end_object();
    reply.json = json.text();
    // The tables are made here from the kept case, not at the end of the run.
    PagePeriodTables tables = page_period_tables(*cases, k);
    reply.parts.emplace_back("results", std::move(tables.results_json));
    reply.parts.emplace_back("nodesCsv", std::move(tables.nodes_csv));
    reply.parts.emplace_back("pipesCsv", std::move(tables.pipes_csv));
    return reply;
}

// r is taken by value so that its long strings move into the parts without copying.
PageReply page_run_reply(PageRunResult r, int32_t run) {
    PageReply reply;
    JsonWriter json;
    json.begin_object();
    json.key("status").value(r.status);
    json.key("reportCreated").value(r.report_created);
    json.key("printed").value(r.printed);
    json.key("pageStarts").begin_array();
    for (const size_t line : r.page_starts) json.value(line);
    json.end_array();
    json.key("questions").value(r.questions);
    json.key("unanswered").value(r.unanswered);
    json.key("events").begin_array();
    for (const PageEvent& e : r.events) write_event(json, e);
    json.end_array();
    json.key("cause").value(r.cause);
    json.key("resultFindings");
    write_findings(json, r.result_findings);
    json.key("periods").begin_array();
    for (const PagePeriod& p : r.periods)
        json.begin_object().key("period").value(p.period).key("name").value(p.name).end_object();
    json.end_array();
    json.key("run").value(run);
    json.end_object();
    reply.json = json.text();
    auto& parts = reply.parts;
    // The three parts always follow in this order even when empty, as report is for a printed run.
    parts.emplace_back("report", std::move(r.report));
    parts.emplace_back("reportText", std::move(r.report_text));
    parts.emplace_back("transcript", std::move(r.transcript));
    return reply;
}

}  // namespace zef
