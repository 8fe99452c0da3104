// Time of the loop balancing on a network at the data model's capacity, per loop pipe and
// correction iteration.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "hydraulics/loop_balancing.h"
#include "network/loop_pipe_index.h"
#include "support/grid_network.h"

namespace {

// Discards every progress line and answers every question yes, so the balancing runs without
// output or prompts.
class SilentUi : public zef::UserInterface {
public:
    void append_progress_line(const std::string&) override {}
    bool ask_continue(const zef::Question&) override { return true; }
    void run_completed(const zef::CompletionNotice&) override {}
    void run_failed(const zef::FailureNotice&) override {}
};

void BM_BalanceLoops(benchmark::State& state) {
    zef::bench::GridParameters params;
    // With Arg(100) the tolerance is 0.01 and with Arg(10) it is 0.001, which makes the closure
    // target ten times tighter.
    params.head_tolerance = static_cast<float>(state.range(0)) / 10000.0f;
    const zef::bench::GridNetwork net = zef::bench::make_grid_network(params);
    SilentUi ui;
    zef::Run run(ui);
    zef::bench::load_grid_network(run, net);
    const zef::LoopPipeIndex index(run.st);
    // Copies the loop pipe flows once, from column 0 through the end of column loop_count, so that
    // every timed pass can start again from the same flows.
    const std::vector<double> start_flows(
        run.st.loop_pipe_flow.column(0),
        run.st.loop_pipe_flow.column(run.st.loop_count) + run.st.loop_pipe_flow.upper1() + 1);
    const double pipes = static_cast<double>(net.loop_pipe_total());
    double iterations = 0;
    double seconds = 0;
    for (auto _ : state) {
        // Restoring the flows and zeroing correction_count makes each pass balance the same start,
        // and the count then holds only this pass's corrections.
        std::copy(start_flows.begin(), start_flows.end(), run.st.loop_pipe_flow.column(0));
        run.st.correction_count = 0;
        const auto t0 = std::chrono::steady_clock::now();
        zef::balance_loops(run, index);
        const auto t1 = std::chrono::steady_clock::now();
        const double elapsed = std::chrono::duration<double>(t1 - t0).count();
        // Manual time covers only balance_loops, not the restoring copy.
        state.SetIterationTime(elapsed);
        seconds += elapsed;
        iterations += run.st.correction_count;
    }
    state.counters["loop_pipes"] = pipes;
    state.counters["iterations"] = iterations / static_cast<double>(state.iterations());
    // For example, 0.002 s over 100 corrections on 1000 pipes gives 0.002 × 1e9 / (100 × 1000) =
    // 20 ns.
    state.counters["ns_per_pipe_iteration"] = seconds * 1e9 / (iterations * pipes);
}
// Tolerance in units of 0.1 mm of closure error.
BENCHMARK(BM_BalanceLoops)->Arg(100)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
