#include "support/printers.h"
#include "split/size_limit.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

struct SizeCase {
    const char *name;
    const char *text;
    std::optional<std::int64_t> bytes;
};

void PrintTo(const SizeCase &c, std::ostream *os) { *os << c.name; }

class SizeTexts : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SizeTexts, ReadAsPowersOf1024)
{
    EXPECT_EQ(parse_byte_size(QString::fromUtf8(GetParam().text)), GetParam().bytes);
}

constexpr std::int64_t K = 1024;

INSTANTIATE_TEST_SUITE_P(
    Table, SizeTexts,
    ::testing::Values(SizeCase{"bytes", "1048576", 1048576}, SizeCase{"kilo", "700K", 700 * K},
                      SizeCase{"kilo_small", "700k", 700 * K}, SizeCase{"mega", "25M", 25 * K * K},
                      SizeCase{"mega_with_b", "25MB", 25 * K * K}, SizeCase{"mebi", "25MiB", 25 * K * K},
                      SizeCase{"giga_fraction", "1.5G", 3 * K * K * K / 2},
                      SizeCase{"fraction_rounds_down", "0.3K", 307}, SizeCase{"spaces", " 2 M ", 2 * K * K},
                      SizeCase{"empty", "", std::nullopt}, SizeCase{"unit_only", "M", std::nullopt},
                      SizeCase{"unknown_unit", "25X", std::nullopt}, SizeCase{"tera", "1T", std::nullopt},
                      SizeCase{"negative", "-5M", std::nullopt}, SizeCase{"zero", "0", std::nullopt},
                      SizeCase{"fraction_of_a_byte", "10.5", std::nullopt},
                      SizeCase{"comma", "1,5M", std::nullopt}, SizeCase{"too_large", "99999999G", std::nullopt}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(SizeLimit, TextsForLogLines)
{
    EXPECT_EQ(byte_size_text(25 * K * K), QStringLiteral("25M"));
    EXPECT_EQ(byte_size_text(3 * K * K * K / 2), QStringLiteral("1.5G"));
    EXPECT_EQ(byte_size_text(64 * K), QStringLiteral("64K"));
    EXPECT_EQ(byte_size_text(900), QStringLiteral("900 B"));
}

// The first count follows the source's mean rate with room to spare; the
// next one the rate of the piece that was too large, and always grows.
TEST(SizeLimit, PieceCounts)
{
    // 100 M in 100 s under 25 M: four pieces would each need all of it.
    EXPECT_EQ(pieces_for_size(100.0, 100.0, 100 * K * K, 25 * K * K), 5);
    // Half the source after trimming.
    EXPECT_EQ(pieces_for_size(50.0, 100.0, 100 * K * K, 25 * K * K), 3);
    EXPECT_EQ(pieces_for_size(100.0, 100.0, K, 25 * K * K), 1);
    EXPECT_EQ(pieces_for_size(0.0, 0.0, K, 25 * K * K), 1);
    // A piece twice the limit doubles the count and more.
    EXPECT_EQ(next_piece_count(4, 50 * K * K, 25 * K * K), 9);
    EXPECT_EQ(next_piece_count(4, 25 * K * K + 1, 25 * K * K), 5);
    for (const std::int64_t count : {1, 2, 7}) {
        const double usable = usable_bytes(25 * K * K);
        EXPECT_LT(usable, 25.0 * K * K);
        EXPECT_GT(next_piece_count(count, 25 * K * K + 1, 25 * K * K), count);
    }
}

} // namespace
