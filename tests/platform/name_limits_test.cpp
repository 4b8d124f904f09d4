/*
 * Checks how names are shortened to a system's limit, and the path limits themselves. One
 * parameterised test runs over a table whose rows give text, limit, system and expected result.
 * The unit depends on the system: "中" takes three bytes in UTF-8 but a single UTF-16 unit.
 */
#include "support/printers.h"
#include "platform/name_limits.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

struct ShortenCase {
    const char *name;
    const char *text; // UTF-8
    qsizetype limit;
    OsKind os;
    const char *expected;
};

// GoogleTest finds this by argument type and prints the row's name in place of its raw bytes.
void PrintTo(const ShortenCase &c, std::ostream *os)
{
    *os << c.name;
}

class Shortening : public ::testing::TestWithParam<ShortenCase> {};

// A name is cut between two characters as a reader sees them, within the
// limit of its system: UTF-8 bytes on Linux and macOS, UTF-16 units on
// Windows.
TEST_P(Shortening, KeepsTheLongestWholeBeginningWithinTheLimit)
{
    const ShortenCase &c = GetParam();
    const QString text = QString::fromUtf8(c.text);
    const QString shortened = shortened_to(text, c.limit, c.os);
    EXPECT_EQ(shortened, QString::fromUtf8(c.expected));
    // Measures the result in the same unit as the limit, independently of the expected text.
    EXPECT_LE(name_length(shortened, c.os), c.limit);
    // The same way every time, and a shortened name stays as it is.
    EXPECT_EQ(shortened_to(text, c.limit, c.os), shortened);
    EXPECT_EQ(shortened_to(shortened, c.limit, c.os), shortened);
}

// With 8 bytes "中文名称" keeps two characters (6 bytes), as a third needs 9. The emoji is 4 bytes or
// 2 units, so with the "a" before it 5 bytes or 3 units are needed. The three jamo form one
// syllable of 9 bytes, so a limit of 8 leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Names, Shortening,
    ::testing::Values(
        ShortenCase{"ascii", "abcdef", 4, OsKind::Other, "abcd"},
        ShortenCase{"ascii_at_the_limit", "abcd", 4, OsKind::Other, "abcd"},
        ShortenCase{"empty", "", 0, OsKind::Other, ""},
        ShortenCase{"chinese_in_bytes", "中文名称", 8, OsKind::Other, "中文"},
        ShortenCase{"chinese_at_the_limit", "中文名称", 9, OsKind::Other, "中文名"},
        ShortenCase{"chinese_in_units_on_windows", "中文名称", 3, OsKind::Windows, "中文名"},
        ShortenCase{"chinese_on_macos", "中文名称", 11, OsKind::MacOS, "中文名"},
        ShortenCase{"emoji_not_split_in_bytes", "a😀b", 4, OsKind::Other, "a"},
        ShortenCase{"emoji_whole_in_bytes", "a😀b", 5, OsKind::Other, "a😀"},
        ShortenCase{"surrogate_pair_not_split", "a😀b", 2, OsKind::Windows, "a"},
        ShortenCase{"surrogate_pair_whole", "a😀b", 3, OsKind::Windows, "a😀"},
        ShortenCase{"combining_mark_stays_with_its_letter", "e\xcc\x81" "e\xcc\x81", 5, OsKind::Other, "e\xcc\x81"},
        ShortenCase{"letter_without_room_for_its_mark", "e\xcc\x81", 2, OsKind::Other, ""},
        ShortenCase{"combining_mark_on_windows", "e\xcc\x81" "e\xcc\x81", 3, OsKind::Windows, "e\xcc\x81"},
        ShortenCase{"hangul_jamo_syllable_whole", "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8" "a", 8, OsKind::Other, ""},
        ShortenCase{"fits_untouched", "Talk", 255, OsKind::Other, "Talk"}),
    [](const auto &info) { return std::string(info.param.name); });

// The limits are one below the well-known buffer sizes of 4096, 1024 and 260, which include the
// terminating null.
TEST(PathLimit, PerSystem)
{
    EXPECT_EQ(path_limit(OsKind::Other), 4095);
    EXPECT_EQ(path_limit(OsKind::MacOS), 1023);
    EXPECT_EQ(path_limit(OsKind::Windows), 259);
}

} // namespace
