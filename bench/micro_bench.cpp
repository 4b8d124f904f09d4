// Micro-benchmarks of the pure parts: planning, batching, number texts.
#include "common/number_text.h"
#include "split/split_plan.h"
#include "tools/batched_split.h"
#include "tools/command_lines.h"

#include <benchmark/benchmark.h>

#include <QString>

using namespace mirdavel;

namespace {

// A window long enough that each plan holds about a million pieces.
constexpr double MILLION_WINDOW = 1e7;
// Ten times the million or so pieces planned here, so the limit leaves room for a random plan that
// comes out longer than average.
const split::PlanLimits NO_LIMIT{10'000'000};

// The entries' defaults: 10 seconds, random 5 to 15, keep the last piece.
split::SplitSettings settings(split::SplitMethod method)
{
    split::SplitSettings settings;
    settings.method = method;
    return settings;
}

// Random lengths of 5 to 15 seconds average 10, so 1e7 seconds give about a million pieces, but
// not an exact count; the counter reports how many boundaries the plan had.
void BM_PlanRandomMillion(benchmark::State &state)
{
    // Computed ahead of the loop, so its cost stays out of the timing.
    const split::TrimWindow window = split::compute_trim_window(MILLION_WINDOW, 0, 0);
    std::size_t boundaries = 0;
    for (auto _ : state) {
        const split::SplitPlan plan = split::build_split_plan(
            true, settings(split::SplitMethod::RandomSeconds), window, NO_LIMIT);
        boundaries = plan.boundaries.size();
        // Marks the result as used, so the compiler cannot drop the planning as dead work.
        benchmark::DoNotOptimize(plan.boundaries.data());
    }
    // Holds the count of the last iteration only, not a sum or an average.
    state.counters["boundaries"] = static_cast<double>(boundaries);
}
BENCHMARK(BM_PlanRandomMillion)->Unit(benchmark::kMillisecond);

void BM_PlanEqualMillion(benchmark::State &state)
{
    const split::TrimWindow window = split::compute_trim_window(MILLION_WINDOW, 0, 0);
    for (auto _ : state) {
        split::SplitSettings equal = settings(split::SplitMethod::EqualParts);
        // 1'000'001 parts have 1'000'000 cuts between them, which keeps this run comparable with
        // the random one.
        equal.parts.value = 1'000'001;
        const split::SplitPlan plan = split::build_split_plan(true, equal, window, NO_LIMIT);
        benchmark::DoNotOptimize(plan.boundaries.data());
    }
}
BENCHMARK(BM_PlanEqualMillion)->Unit(benchmark::kMillisecond);

// Passes false where the other two plans pass true, and reads the segments instead of the
// boundaries. At 10 seconds a piece, 1e7 seconds give 1'000'000 pieces.
void BM_PlanSegmentsMillion(benchmark::State &state)
{
    const split::TrimWindow window = split::compute_trim_window(MILLION_WINDOW, 0, 0);
    for (auto _ : state) {
        const split::SplitPlan plan = split::build_split_plan(
            false, settings(split::SplitMethod::FixedSeconds), window, NO_LIMIT);
        benchmark::DoNotOptimize(plan.segments.data());
    }
}
BENCHMARK(BM_PlanSegmentsMillion)->Unit(benchmark::kMillisecond);

// The input is built once, untimed, and rises from about 9.88 to 9876543.21, so the times differ
// in how many digits they need.
void BM_ChunkMillion(benchmark::State &state)
{
    std::vector<double> times;
    times.reserve(1'000'000);
    for (int i = 1; i <= 1'000'000; ++i)
        times.push_back(round6(i * 9.87654321));
    std::size_t batches = 0;
    for (auto _ : state) {
        const std::vector<tools::Batch> result = tools::_chunk_times_by_limits(times);
        batches = result.size();
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["batches"] = static_cast<double>(batches);
}
BENCHMARK(BM_ChunkMillion)->Unit(benchmark::kMillisecond);

// The cuts run from 3.25 to 3250, below the 3300.0 passed along, and 1001 is the number of pieces
// that 1000 cuts make. Only the argument list is built; no process is started here.
void BM_SegmentCommandThousand(benchmark::State &state)
{
    std::vector<double> times;
    for (int i = 1; i <= 1000; ++i)
        times.push_back(i * 3.25);
    for (auto _ : state) {
        const QStringList args = tools::segment_times_command(
            QStringLiteral("/usr/bin/ffmpeg"), QStringLiteral("/in/a.mp3"),
            QStringLiteral("/out/a_part%05d.mp3"), times, 12.5, 3300.0, 1001);
        benchmark::DoNotOptimize(args.constData());
    }
}
BENCHMARK(BM_SegmentCommandThousand)->Unit(benchmark::kMicrosecond);

void BM_FixedText(benchmark::State &state)
{
    double value = 12.3456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fixed_text(value, 6));
        // A new value each time keeps the call from being computed once and reused; the addition
        // is timed too.
        value += 0.001;
    }
}
BENCHMARK(BM_FixedText);

void BM_Round6(benchmark::State &state)
{
    double value = 12.3456789;
    for (auto _ : state) {
        benchmark::DoNotOptimize(round6(value));
        value += 0.001;
    }
}
BENCHMARK(BM_Round6);

void BM_DefaultNumberText(benchmark::State &state)
{
    double value = 0.1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(default_number_text(value));
        // Steps through 0.1, 1.8, 3.5 and so on; binary rounding errors build up, so some values
        // need many digits.
        value += 1.7;
    }
}
BENCHMARK(BM_DefaultNumberText);

void BM_GetFloat(benchmark::State &state)
{
    // Combines outer spaces, a digit separator and an exponent; with the spaces and underscore
    // dropped it reads 123.45, distinct from the 10.0 passed beside it.
    const QString text = QStringLiteral(" 1_234.5e-1 ");
    for (auto _ : state)
        benchmark::DoNotOptimize(_get_float(text, 10.0));
}
BENCHMARK(BM_GetFloat);

} // namespace

// Defines main, so it must stay outside the namespaces; it runs the benchmarks registered above.
BENCHMARK_MAIN();
