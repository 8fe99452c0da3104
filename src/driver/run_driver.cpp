#include "driver/run_driver.h"

#include <iterator>
#include <new>
#include <optional>
#include <utility>

#include "check/data_check.h"
#include "context/progress_log.h"
#include "context/report_sink.h"
#include "driver/case_loop.h"
#include "driver/results_check.h"
#include "input/input_sections.h"
#include "network/network_model.h"
#include "results/results_observer.h"
#include "state/run_failure.h"

namespace zef {

namespace {

// What the run was doing in each step, in the engineer's words, as the end of a cause names it;
// none for the driver itself and for the readers, whose causes begin with the data file's line
// and section. One entry a step, in the order of Step.
constexpr std::pair<Step, const char*> kStepNotes[] = {
    {Step::None, ""},
    {Step::RunDriver, ""},
    {Step::ReadSection, ""},
    {Step::CheckDataFile, "データファイルの確認中"},
    {Step::CreateFixedTables, "計算表の準備中"},
    {Step::OpenReport, "出力結果を開くとき"},
    {Step::BuildNetworkTables, "区間番号と管網表の作成中"},
    {Step::CaseLoop, ""},
    {Step::MarkControlPipes, "加減圧節点の管路を調べているとき"},
    {Step::AgriculturalDemand, "節点の需要量の計算中"},
    {Step::InitialFlows, "初期流量の配分中"},
    {Step::LoopFlows, "管網の流量の設定中"},
    {Step::SelectDiameters, "口径の選定中"},
    {Step::AssignPipeTypes, "管種とＣ値の設定中"},
    {Step::BalanceLoops, "管網の流量修正計算中"},
    {Step::PipeEndData, "管路端の値の計算中"},
    {Step::HydraulicGrade, "動水位の計算中"},
    {Step::StaticHeads, "静水頭の計算中"},
    {Step::PressureDevices, "加減圧装置の計算中"},
    {Step::StudyLinks, "口径検討の区間をまとめているとき"},
    {Step::DiameterStudy, "口径検討表の出力中"},
    {Step::PipeVelocities, "流速と動水勾配の計算中"},
    {Step::SupplyByDays, "日数別給水量表の出力中"},
    {Step::HydraulicReport, "水理計算表の出力中"},
    {Step::ConstructionCost, "概算工事費の計算中"},
    {Step::FinishRun, "計算の終了処理中"},
};

constexpr bool one_note_a_step() {
    if (std::size(kStepNotes) != static_cast<size_t>(Step::FinishRun) + 1) return false;
    for (size_t k = 0; k < std::size(kStepNotes); ++k)
        if (kStepNotes[k].first != static_cast<Step>(k)) return false;
    return true;
}
static_assert(one_note_a_step(), "kStepNotes needs one entry for every Step, in the order of Step");

std::string routine_note(const Run& run) { return kStepNotes[static_cast<size_t>(run.step)].second; }

// The cause leads with where to look (the data file's line and section when the cause does
// not name its own place) and what is wrong; what the run was doing and the routine that
// stopped follow in brackets.
std::string compose_cause(Run& run, const RunFailure& failure) {
    std::string cause = failure.what();
    std::string doing = failure.context();
    if (!failure.has_position()) {
        if (run.data.is_open() && !run.data.section().empty()) cause = run.data.position_text() + ": " + cause;
        const std::string routine = routine_note(run);
        if (!routine.empty()) doing += (doing.empty() ? "" : "、") + routine;
    }
    if (!doing.empty()) cause += "（" + doing + "）";
    return cause;
}

// A cause that is no failure of the run's own (memory, the library).
std::string routine_cause(const Run& run, const std::string& what) {
    const std::string routine = routine_note(run);
    return routine.empty() ? what : what + "（" + routine + "）";
}

// Closing after a stop: the previous report stays, what this run wrote is kept beside it;
// returns where. The data file is closed. Nothing may throw out of here.
std::string close_after_stop(Run& run) {
    std::string kept;
    try {
        kept = report_keep_partial(run);
    } catch (const std::exception&) {}
    run.data.close();
    return kept;
}

RunOutcome fail_with(Run& run, std::string cause) {
    const std::string kept = close_after_stop(run);
    if (!kept.empty()) cause += "。" + kept;
    try {
        show_failure(run, cause);
    } catch (const std::exception&) {}
    return RunOutcome::Failed;
}

// The findings of the check go to the user interface once: after the reading, or at the
// failure that ends it (the cause of a shifted file often lies far before the line where the
// reading fails).
class FindingsShown {
public:
    explicit FindingsShown(const ProjectReading& reading) : reading_(reading) {}
    // Shows them unless they have been; returns them.
    std::vector<Finding> show(Run& run) {
        if (shown_) return {};
        shown_ = true;
        std::vector<Finding> all = reading_.check.collected(run.data);
        if (!all.empty()) run.ui.show_findings(all, FindingSource::DataFile);
        return all;
    }

private:
    const ProjectReading& reading_;
    bool shown_ = false;
};

// What the check can still say when the reading fails: the values read so far, and the count
// of the section that ran short. Nothing of it may fail the run again.
void check_after_failure(Run& run, DataCheck& check) {
    if (check.values_checked) return;
    try {
        check_values(run, check, false);
        check_short_section(run, check);
    } catch (const std::exception&) {}
}

// A strict run with warnings fails before its first case.
void refuse_when_strict(Run& run, const std::vector<Finding>& findings) {
    fail_run(run, std::string(check_name(FindingSource::DataFile)) + "で" + findings_summary(findings) +
                      "が見つかりました（--strict のため計算しません）");
}

// The results of the final-pass cases go to the exports and to the settings' observer.
class CaseOutputs final : public ResultsObserver {
public:
    CaseOutputs(const RunSettings& settings, ResultsObserver& check) {
        for (FileExport* e : settings.exports) all_.add(*e);
        if (settings.results) all_.add(*settings.results);
        all_.add(check);
    }
    ResultsObserver* observer() { return this; }
    void case_done(const Run& run, const CaseResults& results) override { all_.case_done(run, results); }

private:
    ResultsFanOut all_;
};

// Where the report went: its file, or the PDF file or the printer it was printed to.
OutputPlace report_place(const Run& run) {
    if (run.st.output_target == 1) return {"出力結果", run.report.path};
    const std::shared_ptr<Printer>& printer = run.st.report_printer;
    if (!printer) return {"印刷先", "", false};
    const std::string document = printer->document_path();
    if (document.empty()) return {"印刷先", "プリンタ「" + printer->printer_name() + "」", false};
    return {"印刷先", document};
}

}  // namespace

Finding failure_finding(Run& run, const RunFailure& f) {
    // A failure at a line of the file is a finding of that line; the others name no line.
    const DataPlace& place = f.place();
    if (place.line > 0) return Finding{Finding::Level::Error, place.line, place.section, place.fault};
    if (!f.has_position() && run.data.is_open() && !run.data.section().empty())
        return Finding{Finding::Level::Error, run.data.line(), run.data.section(), f.what()};
    return Finding{Finding::Level::Error, 0, "", compose_cause(run, f)};
}

std::vector<Finding> check_data_file(Run& run) {
    ProjectReading reading;
    std::optional<Finding> failure;
    try {
        RoutineScope scope(run, Step::CheckDataFile);
        run.data.keep_field_map();
        run.data.open(run.st.data_file_path);
        read_project(run, reading, false);
    } catch (const RunFailure& f) {
        check_after_failure(run, reading.check);
        failure = failure_finding(run, f);
        if (failure->section == section_name(Section::LoopList)) failure->remedy = Finding::Remedy::LoopList;
    } catch (const RunDeclined&) {
    } catch (const std::bad_alloc&) {
        failure = Finding{Finding::Level::Error, 0, "", routine_cause(run, "メモリが足りません")};
    } catch (const std::exception& e) {
        failure = Finding{Finding::Level::Error, 0, "", routine_cause(run, e.what())};
    }
    std::vector<Finding> all = reading.check.collected(run.data);
    if (failure) all.push_back(*failure);
    run.data.close();
    return all;
}

void create_fixed_tables(Run& run) {
    CalcState& s = run.st;
    s.node_name.create(500);
    s.next_node_name.create(3, 500);
    s.branch_diameter.create(3, 500);
    s.branch_length.create(3, 500);
    s.period_name.create(s.period_count);
    s.pipe_type_name.create(s.pipe_type_count);
    s.nominal_diameter.create(s.diameter_count);
    s.band_min_diameter.create(s.diameter_count);
    s.band_max_diameter.create(s.diameter_count);
    s.unit_price.create(s.pipe_type_count, s.diameter_count);
    s.branch_pipe_type.create(3, 500);
    s.node_in_count.create(400);
    s.node_out_count.create(400);
    s.tentative_diameter.create(20);
    s.tentative_gradient.create(20);
    s.node_label.create(500);
    s.type_c_value.create(10);
}

void read_sections_before_network(Run& run, bool open_report) {
    read_control_parameters(run);
    run.data.clear_section();  // a failure to open the report is no fault of the data
    if (open_report) report_open(run);
    read_general_parameters(run);
    read_demand_parameters(run);
    if (run.st.echo_mode == 1) confirm_continue(run);
    {
        RoutineScope sizing(run, Step::CreateFixedTables);
        create_fixed_tables(run);
    }
    read_title_and_period_names(run);
    read_pipe_types(run);
    read_diameter_price_table(run);
    read_design_criteria(run);
}

void read_project(Run& run, ProjectReading& reading, bool open_report) {
    check_marks(run, reading.check);
    read_sections_before_network(run, open_report);
    read_pipe_topology(run);
    check_topology(run, reading.check);
    read_loop_list(run);
    check_loop_list(run, reading.check);
    read_node_data(run);
    read_misc_supply_and_pressure_nodes(run);
    run.data.clear_section();
    build_network_tables(run);
    reading.index.emplace(run.st);
    check_network(run, *reading.index, reading.check);
    check_values(run, reading.check);
}

RunOutcome run_calculation(Run& run, const RunSettings& settings) {
    ProjectReading reading;
    FindingsShown findings(reading);
    try {
        RoutineScope scope(run, Step::RunDriver);
        run.st.report_is_open = 0;
        clear_line_buffer(run);
        log_blank(run);
        log_line(run, "                          ゼフプログラム  ");
        log_blank(run);
        log_blank(run);
        log_line(run, "                          計算開始時間  ＝  " + run.time_of_day());
        log_blank(run);
        run.data.keep_field_map();  // the check of the values reads it
        run.data.open(run.st.data_file_path);
        confirm_continue(run);
        run.st.start_time = run.time_of_day();
        run.ui.process_pending_events();
        read_project(run, reading);
        const std::vector<Finding> found = findings.show(run);
        if (settings.strict && has_problems(found)) refuse_when_strict(run, found);
        ResultsCheck results_check;
        CaseOutputs outputs(settings, results_check);
        run_design_cases(run, *reading.index, outputs.observer());
        // What the results show that cannot be, beside the report.
        if (!results_check.findings().empty()) {
            run.ui.show_findings(results_check.findings(), FindingSource::Results);
            if (settings.strict && has_problems(results_check.findings()))
                fail_run(run, std::string(check_name(FindingSource::Results)) + "で" +
                                  findings_summary(results_check.findings()) + "が見つかりました（--strict）");
        }
        finish_run(run, settings.exports);
        return RunOutcome::Completed;
    } catch (const RunDeclined&) {
        const std::string kept = close_after_stop(run);
        try {
            show_declined(run, kept);
        } catch (const std::exception&) {}
        return RunOutcome::Declined;
    } catch (const RunFailure& failure) {
        try {
            check_after_failure(run, reading.check);
            findings.show(run);
        } catch (const std::exception&) {}
        return fail_with(run, compose_cause(run, failure));
    } catch (const std::bad_alloc&) {
        return fail_with(run, routine_cause(run, "メモリが足りません"));
    } catch (const std::exception& e) {
        return fail_with(run, routine_cause(run, e.what()));
    }
}

void finish_run(Run& run, const std::vector<FileExport*>& exports) {
    RoutineScope scope(run, Step::FinishRun);
    for (int i = 0; i < 4; ++i) log_blank(run);
    log_line(run, "         計算開始時間   =  " + run.st.start_time);
    log_blank(run);
    log_line(run, "         計算終了時間   =  " + run.time_of_day());
    for (int i = 0; i < 16; ++i) log_blank(run);
    // The report is closed before the end message: a report that could not be written
    // completely fails the run instead of ending it with the message of success.
    run.data.close();
    std::vector<OutputPlace> outputs{report_place(run)};
    report_close(run);
    for (const FileExport* e : exports)
        if (std::optional<OutputPlace> place = e->output_place()) outputs.push_back(std::move(*place));
    show_end_message(run, std::move(outputs));
}

}  // namespace zef
