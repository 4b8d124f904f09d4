#include "support/cut_times.h"
#include "tools/batched_split.h"
#include "tools/tool_runs.h"

#include <gtest/gtest.h>

using namespace mirdavel::tools;

namespace {

using test_support::evenly;

TEST(SharedCutRuns, BoundedAndSpreadOverTheThreads)
{
    const auto cuts = [](std::size_t count, const QString &folder) {
        std::vector<CutSpan> spans;
        for (std::size_t k = 0; k < count; ++k)
            spans.push_back({folder + QStringLiteral("/piece_%1.mp3").arg(k + 1), 10.0 * k, 10.0 * (k + 1)});
        return spans;
    };
    const QString folder = QStringLiteral("/music/split_output");
    const QString src = QStringLiteral("/music/talk.mp3");
    using Sizes = std::vector<std::size_t>;
    const struct {
        std::size_t count;
        int threads;
        int max_chars;
        Sizes runs;
    } cases[] = {
        {0, 1, DEFAULT_MAX_CHARS, {}},
        {1, 4, DEFAULT_MAX_CHARS, {1}},
        {10, 1, DEFAULT_MAX_CHARS, {10}},
        {10, 2, DEFAULT_MAX_CHARS, {5, 5}},
        {10, 4, DEFAULT_MAX_CHARS, {3, 3, 3, 1}},
        {70, 1, DEFAULT_MAX_CHARS, {32, 32, 6}},
        // Room for three cuts: each takes about 275 characters with its
        // temporary name (an MP3 piece from inside the source leaves out
        // the sound before its start and the LAME header), the command's own
        // part about 360.
        {7, 1, 1260, {3, 3, 1}},
        // A cut too long for any run still runs, alone.
        {2, 1, 10, {1, 1}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(shared_cut_runs(src, cuts(c.count, folder), c.threads, c.max_chars), c.runs)
            << c.count << " cuts, " << c.threads << " threads, " << c.max_chars << " characters";
    }
    // A cut without an end runs alone.
    std::vector<CutSpan> open_end = cuts(4, folder);
    open_end[1].to.reset();
    EXPECT_EQ(shared_cut_runs(src, open_end, 1, DEFAULT_MAX_CHARS), (Sizes{1, 1, 2}));
}

TEST(ChunkTimes, SplitsAtTheLimits)
{
    const std::vector<Batch> none = _chunk_times_by_limits({});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].times.empty());
    EXPECT_EQ(none[0].end, 0.0);

    const std::vector<Batch> thousand = _chunk_times_by_limits(evenly(1000, 0.5));
    ASSERT_EQ(thousand.size(), 1u);
    EXPECT_EQ(thousand[0].end, 500.0);

    const std::vector<Batch> three = _chunk_times_by_limits(evenly(2500, 0.5));
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0].times.size(), 1000u);
    EXPECT_EQ(three[1].times.size(), 1000u);
    EXPECT_EQ(three[2].times.size(), 500u);
    EXPECT_EQ(three[1].start, 500.0);
    EXPECT_EQ(three[1].end, 1000.0);
    EXPECT_EQ(three[2].start, 1000.0);

    // "1.000000,2.000000" is 17 characters: a batch may hold exactly the limit.
    const std::vector<Batch> by_chars = _chunk_times_by_limits({1, 2, 3, 4}, 17, 1000);
    ASSERT_EQ(by_chars.size(), 2u);
    EXPECT_EQ(by_chars[0].times, (std::vector<double>{1, 2}));
    EXPECT_EQ(by_chars[1].start, 2.0);
    EXPECT_EQ(by_chars[1].times, (std::vector<double>{3, 4})); // counted from 2: "1.000000,2.000000"

    // An entry longer than the limit leaves an empty batch behind.
    const std::vector<Batch> tiny = _chunk_times_by_limits({1, 2}, 5, 1000);
    ASSERT_EQ(tiny.size(), 3u);
    EXPECT_TRUE(tiny[0].times.empty());
    EXPECT_EQ(tiny[0].end, 0.0);
}

} // namespace
