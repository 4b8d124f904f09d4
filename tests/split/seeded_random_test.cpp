/*
 * Pins the exact numbers of the generator behind random split plans, so that a plan can be
 * repeated.
 */
#include "split/seeded_random.h"

#include <gtest/gtest.h>

using namespace mirdavel::split;

namespace {

TEST(SeededRandom, MatchesTheReferenceKeyArraySeeding)
{
    SeededRandom random = SeededRandom::for_split_plan();
    EXPECT_EQ(random.next_u32(), 3674839305U);
    EXPECT_EQ(random.next_u32(), 533972627U);
    EXPECT_EQ(random.next_u32(), 2116684134U);
    EXPECT_EQ(random.next_u32(), 1491194899U);

    // A fresh generator, since the draws above advanced the first. Each unit uses up two words:
    // the second, 0.4928, is the third word above over 2^32.
    SeededRandom unit = SeededRandom::for_split_plan();
    EXPECT_EQ(unit.next_unit(), 0.855615199538508);
    EXPECT_EQ(unit.next_unit(), 0.49282893052098053);
    EXPECT_EQ(unit.next_unit(), 0.14251421772129358);
}

} // namespace
