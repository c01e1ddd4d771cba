// Cost per key: the whole program on the scripted terminal, one representative key at a time,
// each timed from its arrival to the program's next wait (its frame rendered). The untimed keys
// that lead back to where the key can be typed again are left out of the time.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/key_scenarios.h"
#include "bench/summary.h"

namespace {

using Clock = std::chrono::steady_clock;

void run_key_scenario(benchmark::State& state, const KeyScenario* scenario) {
    BenchDirectory directory;
    Clock::time_point started;
    double frame_bytes = 0;
    drive_key_scenario(
        *scenario, directory.path(),
        [&] {
            if (!state.KeepRunning()) return false;
            started = Clock::now();
            return true;
        },
        [&](std::size_t bytes) {
            state.SetIterationTime(std::chrono::duration<double>(Clock::now() - started).count());
            frame_bytes += static_cast<double>(bytes);
        });
    state.counters["frame_bytes"] =
        benchmark::Counter(frame_bytes, benchmark::Counter::kAvgIterations);
}

// The console report, and each key's time (and frame size) kept for the summary table.
class SummaryReporter : public benchmark::ConsoleReporter {
  public:
    // In colour only on a terminal, so that a saved report reads plainly.
    SummaryReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration) continue;
            // "menu_move/manual_time": the scenario's name.
            std::string name = run.benchmark_name().substr(0, run.benchmark_name().find('/'));
            Figures figures{
                name,
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6,
                0};
            auto bytes = run.counters.find("frame_bytes");
            if (bytes != run.counters.end()) figures.frame_bytes = bytes->second.value;
            figures_.push_back(figures);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void write_summary() const {
        for (const Figures& figures : figures_) {
            add_summary("decoded key to a string (no terminal), " + figures.name,
                        figures.microseconds, "µs", 2);
            add_summary("frame per key, " + figures.name, figures.frame_bytes, "bytes", 0);
        }
    }

  private:
    struct Figures {
        std::string name;
        double microseconds;
        double frame_bytes;
    };
    std::vector<Figures> figures_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    for (const KeyScenario& scenario : key_scenarios()) {
        benchmark::RegisterBenchmark(std::string(scenario.name).c_str(), run_key_scenario,
                                     &scenario)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.write_summary();
    benchmark::Shutdown();
}
