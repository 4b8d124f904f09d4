#include "support/cut_times.h"
#include "tools/batched_split.h"

#include <gtest/gtest.h>

using namespace mirdavel::tools;

namespace {

using test_support::evenly;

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
