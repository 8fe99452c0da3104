#include "web/page_run.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/terminal_ui.h"
#include "context/progress_log.h"
#include "driver/run_driver.h"
#include "export/csv_export.h"
#include "io/text_codec.h"
#include "web/json_writer.h"

namespace zef {

namespace {

constexpr const char* kReportName = "出力結果.txt";

// The printer target of the page: the lines and page breaks, for the browser to print.
class PagePrinter final : public Printer {
public:
    void set_font(const std::string&, double) override {}
    void set_orientation(int16_t) override {}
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
        if (!page_starts_.empty() && page_starts_.back() == lines_) page_starts_.pop_back();
    }

    std::string text_;
    size_t lines_ = 0;
    std::vector<size_t> page_starts_;
};

// The terminal's user interface with the answers given in advance, telling the page about
// every line and question.
class PageUi final : public TerminalUi {
public:
    PageUi(std::istream& answers, std::ostream& transcript, const PageRunRequest& request, PageRunResult& result)
        : TerminalUi(answers, transcript, request.answer_yes), request_(request), result_(result) {}

    void append_progress_line(const std::string& text) override {
        TerminalUi::append_progress_line(text);
        if (text.starts_with(kCauseLinePrefix)) result_.cause = text.substr(kCauseLinePrefix.size());
        if (request_.on_progress) request_.on_progress(text);
    }

    int16_t show_dialog(const std::string& text, int16_t kind, const std::string& title) override {
        if (kind == kYesNo) {
            ++result_.questions;
            result_.unanswered =
                !request_.answer_yes && static_cast<size_t>(result_.questions) > request_.answers.size();
        }
        const int16_t answer = TerminalUi::show_dialog(text, kind, title);
        result_.dialogs.push_back({text, kind, answer});
        return answer;
    }

    std::shared_ptr<Printer> default_printer(std::string&) override {
        printer_ = std::make_shared<PagePrinter>();
        return printer_;
    }

    std::shared_ptr<PagePrinter> printer_;

private:
    const PageRunRequest& request_;
    PageRunResult& result_;
};

// Keeps what the page shows of every final-pass case.
class PageResults final : public ResultsObserver {
public:
    explicit PageResults(std::vector<PagePeriod>& periods) : periods_(periods) {}
    void case_done(const Run& run) override {
        PagePeriod p;
        p.period = run.st.current_case;
        p.name = run.st.period_name(run.st.current_case);
        p.nodes_csv = node_results_csv(run);
        p.pipes_csv = pipe_results_csv(run);
        p.profiles = grade_profiles(run);
        periods_.push_back(std::move(p));
    }

private:
    std::vector<PagePeriod>& periods_;
};

std::string read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::string bytes(static_cast<size_t>(std::max<std::streamoff>(in.tellg(), 0)), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

}  // namespace

std::string put_page_file(const std::string& file_name, const std::string& data) {
    std::string name = std::filesystem::path(file_name).filename().string();
    if (name.empty() || name == "." || name == "..") name = "RAV.DAT";
    std::ofstream(name, std::ios::binary) << data;
    return name;
}

PageRunResult run_for_page(const PageRunRequest& request) {
    PageRunResult result;
    std::error_code ec;
    std::filesystem::remove(kReportName, ec);  // before the data file, which may bear its name
    const std::string file_name = put_page_file(request.file_name, request.data);

    std::istringstream answers;
    {
        std::string lines;
        for (const bool yes : request.answers) lines += yes ? "y\n" : "n\n";
        answers.str(lines);
    }
    std::ostringstream transcript;
    PageUi ui(answers, transcript, request, result);
    PageResults results(result.periods);
    Run run(ui);
    if (request.time_of_day) run.time_of_day = request.time_of_day;
    run.st.data_file_path = file_name;
    run.report.path = kReportName;
    run.report.encoding = request.encoding;
    // The module's files are in memory: the report is written when it is complete (or at a
    // question), not in blocks.
    run.report.write_size = SIZE_MAX;
    run.results = &results;

    switch (run_calculation(run)) {
        case RunOutcome::Completed: result.status = 0; break;
        case RunOutcome::Failed: result.status = 1; break;
        case RunOutcome::Declined: result.status = 3; break;
    }
    if (result.status != 3) result.unanswered = false;  // a later question had its answer
    result.transcript = transcript.str();

    if (ui.printer_) {
        result.printed = true;
        result.report_text = ui.printer_->text_;
        result.page_starts = ui.printer_->page_starts_;
    } else if (const std::string written = result.status == 0 ? kReportName : run.report.kept_path();
               file_name != kReportName && std::filesystem::exists(written, ec)) {
        // A run that stopped keeps what it wrote beside the report, as zef does.
        result.report_created = true;
        result.report = read_bytes(written);
        result.report_text = request.encoding == ReportEncoding::Cp932 ? cp932_to_utf8(result.report) : result.report;
        result.page_starts = run.report.page_starts();
    }
    std::filesystem::remove(file_name, ec);
    std::filesystem::remove(kReportName, ec);
    std::filesystem::remove(run.report.kept_path(), ec);
    return result;
}

namespace {

void write_profile(JsonWriter& json, const GradeProfile& p) {
    json.begin_object();
    json.key("project").value(p.project);
    json.key("period").value(p.period);
    json.key("periodName").value(p.period_name);
    json.key("loop").value(p.loop);
    json.key("open").value(p.open);
    json.key("points").begin_array();
    for (const ProfilePoint& point : p.points) {
        json.begin_object();
        json.key("name").value(point.name);
        json.key("distance").value(point.distance);
        json.key("grade").value(static_cast<double>(point.grade));
        json.key("ground").value(static_cast<double>(point.ground));
        json.key("staticLevel").value(static_cast<double>(point.static_level));
        json.end_object();
    }
    json.end_array();
    json.key("devices").begin_array();
    for (const ProfileDevice& d : p.devices) {
        json.begin_object();
        json.key("point").value(d.point);
        json.key("pump").value(d.pump);
        json.key("headChange").value(static_cast<double>(d.head_change));
        json.end_object();
    }
    json.end_array();
    // The grade and the static level as drawn: corners [distance, level], a step at a node
    // being two corners at one distance.
    for (const auto& [key, line] : {std::pair{"gradeLine", &p.grade_line}, std::pair{"staticLine", &p.static_line}}) {
        json.key(key).begin_array();
        for (const LinePoint& c : *line) json.begin_array().value(c.distance).value(c.level).end_array();
        json.end_array();
    }
    json.end_object();
}

}  // namespace

PageReply page_run_reply(PageRunResult r) {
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
    json.key("dialogs").begin_array();
    for (const PageDialog& d : r.dialogs) {
        json.begin_object();
        json.key("text").value(d.text);
        json.key("kind").value(static_cast<int32_t>(d.kind));
        json.key("answer").value(static_cast<int32_t>(d.answer));
        json.end_object();
    }
    json.end_array();
    json.key("cause").value(r.cause);
    json.key("periods").begin_array();
    auto& parts = reply.parts;
    for (size_t k = 0; k < r.periods.size(); ++k) {
        PagePeriod& p = r.periods[k];
        json.begin_object();
        json.key("period").value(p.period);
        json.key("name").value(p.name);
        json.end_object();
        const std::string prefix = "periods." + std::to_string(k) + ".";
        parts.emplace_back(prefix + "nodesCsv", std::move(p.nodes_csv));
        parts.emplace_back(prefix + "pipesCsv", std::move(p.pipes_csv));
        JsonWriter profiles;
        profiles.begin_array();
        for (const GradeProfile& profile : p.profiles) write_profile(profiles, profile);
        profiles.end_array();
        parts.emplace_back(prefix + "profiles", profiles.text());
    }
    json.end_array();
    json.end_object();
    reply.json = json.text();
    parts.emplace_back("report", std::move(r.report));
    parts.emplace_back("reportText", std::move(r.report_text));
    parts.emplace_back("transcript", std::move(r.transcript));
    return reply;
}

}  // namespace zef
