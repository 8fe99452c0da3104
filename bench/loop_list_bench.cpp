// The loop list made from the topology of the project at the data model's capacity (393 nodes,
// 500 links: 108 closed loops and 21 open paths, 953 entries): the whole file made as
// `zef --loops` makes it (reading up to the loop list included), the list alone from the
// topology's rows, and for scale the check of the same file (`zef --check`), in one run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "driver/loop_list_file.h"
#include "driver/run_driver.h"
#include "network/loop_generator.h"
#include "network/network_model.h"
#include "support/generated_project.h"

namespace {

namespace fs = std::filesystem;

const fs::path& capacity_file() {
    static const fs::path file = [] {
        const fs::path dir = fs::temp_directory_path() / "zef_bench";
        fs::create_directories(dir);
        const fs::path f = dir / "capacity_loops.dat";
        std::ofstream(f, std::ios::binary) << zef::bench::generated_project();
        return f;
    }();
    return file;
}

void BM_LoopListFile(benchmark::State& state) {
    zef::LoopListFile file;
    for (auto _ : state) {
        file = zef::make_loop_list_file(capacity_file().string());
        benchmark::DoNotOptimize(file.bytes.data());
    }
    if (file.refused()) state.SkipWithError(file.refusal.message.c_str());
    state.counters["closed"] = file.closed;
    state.counters["open"] = file.open;
    state.counters["entries"] = file.entries;
}
BENCHMARK(BM_LoopListFile)->Unit(benchmark::kMillisecond);

// The rows of the capacity project's topology, as the file gives them.
std::vector<zef::TopologyRow> capacity_rows() {
    zef::QuietUi ui;
    zef::Run run(ui);
    run.data.open(capacity_file().string());
    zef::read_sections_before_network(run, false);
    zef::read_pipe_topology(run);
    return zef::topology_rows(run);
}

void BM_PlanLoopList(benchmark::State& state) {
    const std::vector<zef::TopologyRow> rows = capacity_rows();
    zef::LoopListPlan plan;
    zef::LoopListRefusal refusal;
    for (auto _ : state) {
        if (!zef::plan_loop_list(rows, plan, refusal)) state.SkipWithError(refusal.cause.c_str());
        benchmark::DoNotOptimize(plan.loops.data());
    }
}
BENCHMARK(BM_PlanLoopList)->Unit(benchmark::kMillisecond);

void BM_CheckDataFile(benchmark::State& state) {
    for (auto _ : state) {
        zef::QuietUi ui;
        zef::Run run(ui);
        run.st.data_file_path = capacity_file().string();
        benchmark::DoNotOptimize(zef::check_data_file(run).size());
    }
}
BENCHMARK(BM_CheckDataFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
