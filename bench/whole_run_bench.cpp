// Whole runs on a generated project close to the data model's capacity (393 nodes, 953
// loop-list entries, 20 design periods, designed diameters): both passes, every case.
// The counter max_iterations_per_case is the largest correction count of a case; in the
// design pass it adds up the case's two balancings.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "context/report_sink.h"
#include "driver/run_driver.h"
#include "support/generated_project.h"

namespace {

namespace fs = std::filesystem;

// Answers every question with はい and counts the balancing progress lines.
class SilentUi : public zef::UserInterface {
public:
    long correction_lines = 0;
    long max_correction = 0;
    void append_progress_line(const std::string& text) override {
        static const std::string prefix = "修正回数  = ";
        if (text.compare(0, prefix.size(), prefix) == 0) {
            ++correction_lines;
            long n = std::atol(text.c_str() + prefix.size());
            if (n > max_correction) max_correction = n;
        }
    }
    bool ask_continue(const zef::Question&) override { return true; }
    void run_completed(const zef::CompletionNotice&) override {}
    void run_failed(const zef::FailureNotice&) override {}
};

fs::path write_project(const zef::bench::ProjectShape& shape, const std::string& name) {
    fs::path dir = fs::temp_directory_path() / "zef_bench";
    fs::create_directories(dir);
    fs::path file = dir / name;
    std::ofstream(file, std::ios::binary) << zef::bench::generated_project(shape);
    return file;
}

zef::RunOutcome run_once(const fs::path& file, SilentUi& ui) {
    zef::Run run(ui);
    run.st.data_file_path = file.string();
    run.report.path = (file.parent_path() / "出力結果.txt").string();
    return zef::run_calculation(run);
}

void BM_WholeRun(benchmark::State& state) {
    const fs::path file = write_project({}, "capacity.dat");
    {
        // One run with the progress lines on, to report how hard the balancing works.
        zef::bench::ProjectShape shape;
        shape.progress_mode = 1;
        SilentUi probe;
        if (run_once(write_project(shape, "capacity_progress.dat"), probe) != zef::RunOutcome::Completed) {
            state.SkipWithError("the generated project did not complete");
            return;
        }
        state.counters["max_iterations_per_case"] = static_cast<double>(probe.max_correction);
    }
    for (auto _ : state) {
        SilentUi ui;
        if (run_once(file, ui) != zef::RunOutcome::Completed) {
            state.SkipWithError("the generated project did not complete");
            return;
        }
    }
}
BENCHMARK(BM_WholeRun)->Unit(benchmark::kMillisecond);

// The same project with every report: the loop table and the table of supply by number of
// days as well (a report of about 7 MB).
void BM_WholeRunEveryReport(benchmark::State& state) {
    zef::bench::ProjectShape shape;
    shape.report_form = 3;
    shape.days_table = 1;
    const fs::path file = write_project(shape, "every_report.dat");
    for (auto _ : state) {
        SilentUi ui;
        if (run_once(file, ui) != zef::RunOutcome::Completed) {
            state.SkipWithError("the generated project did not complete");
            return;
        }
    }
}
BENCHMARK(BM_WholeRunEveryReport)->Unit(benchmark::kMillisecond);

// Reading every section and building the network tables of the same project.
void BM_ReadProject(benchmark::State& state) {
    const std::string text = zef::bench::generated_project({});
    const fs::path report = fs::temp_directory_path() / "zef_bench" / "read_only.txt";
    fs::create_directories(report.parent_path());
    for (auto _ : state) {
        SilentUi ui;
        zef::Run run(ui);
        run.report.path = report.string();
        run.data.open_text("capacity.dat", text);
        try {
            zef::ProjectReading reading;
            zef::read_project(run, reading);
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            return;
        }
        zef::report_close(run);
    }
}
BENCHMARK(BM_ReadProject)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
