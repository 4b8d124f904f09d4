/*
 * Pins down how typed text becomes a number and how numbers and names become text for commands and
 * log lines. The reading tests separate input that is accepted, input that is clamped and input
 * that falls back to a default. The writing tests fix rounding, exponents and special values to
 * the exact character, and the last test covers the escaping of control characters in names. The
 * functions are called directly with tables of cases, and the tests share no changing state.
 */
#include "support/printers.h"
#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mirdavel;

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

struct FloatCase {
    const char16_t *text;
    double expected;
};

// The default of -1 is expected in no case, so a text that was wrongly refused shows up as a
// mismatch. Negative values, even -inf, are raised to 0; 1e400 is too large for a double and
// becomes infinity, and 1e-400 is too small and becomes 0.
TEST(GetFloat, ReadsWhatUsersType)
{
    const FloatCase cases[] = {
        {u"10", 10.0},          {u"  2.5  ", 2.5},       {u"5.", 5.0},
        {u".5", 0.5},           {u"+7", 7.0},            {u"1_000", 1000.0},
        {u"1_000.2_5", 1000.25}, {u"1e3", 1000.0},       {u"1E-2", 0.01},
        {u"1e1_0", 1e10},       {u"\u3000" u"12\u3000", 12.0},
        {u"\uFF11\uFF12", 12.0}, // full-width digits
        {u"\u0663.\u0665", 3.5}, // Arabic-Indic digits
        {u"-3", 0.0},           {u"-inf", 0.0},          {u"inf", INF},
        {u"Infinity", INF},     {u"+INF", INF},          {u"1e400", INF},
        {u"1e-400", 0.0},
    };
    for (const auto &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        EXPECT_EQ(_get_float(text, -1.0), c.expected) << qPrintable(text);
    }
}

// Underscores count only between two digits, so "1__0", "_1" and "1_.5" are refused. Full-width
// digits are read, but the full-width point U+FF0E is no decimal point. No case contains the value
// 42, so that result can only be the default.
TEST(GetFloat, FallsBackToTheDefault)
{
    const char16_t *cases[] = {
        u"", u"   ", u"abc", u"10s", u"1,5", u"0x10", u"1__0", u"_1", u"1_", u"1_.5",
        u".", u"e3", u"1e", u"1e+", u"--1", u"12\uFF0E5", u"\uFF0D3", u"1 2", u"nan(1)", u"in f",
    };
    for (const char16_t *c : cases) {
        const QString text = QString::fromUtf16(c);
        EXPECT_EQ(_get_float(text, 42.0), 42.0) << qPrintable(text);
    }
}

TEST(GetFloat, KeepsNegativeZeroAndNotANumber)
{
    const double zero = _get_float(QStringLiteral("-0"), 5.0);
    EXPECT_EQ(zero, 0.0);
    // -0.0 compares equal to 0.0, so only the sign bit shows that the minus was kept.
    EXPECT_TRUE(std::signbit(zero));
    EXPECT_TRUE(std::isnan(_get_float(QStringLiteral("nan"), 5.0)));
    EXPECT_TRUE(std::isnan(_get_float(QStringLiteral("-NaN"), 5.0)));
}

TEST(WholeNumber, ReadsDigitsOnly)
{
    EXPECT_EQ(parse_whole_number(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(parse_whole_number(QStringLiteral("-3")), -3);
    EXPECT_EQ(parse_whole_number(QStringLiteral("1_000")), 1000);
    EXPECT_EQ(parse_whole_number(QString::fromUtf16(u"\uFF13")), 3);
    // A number too large for 64 bits stops at the largest value instead of being refused or
    // wrapping round.
    EXPECT_EQ(parse_whole_number(QStringLiteral("99999999999999999999999")),
              std::numeric_limits<std::int64_t>::max());
    for (const char *bad : {"2.5", "abc", " ", "", "1e3", "1__0", "+"})
        EXPECT_FALSE(parse_whole_number(QString::fromLatin1(bad))) << bad;
}

TEST(FixedText, RoundsTheExactValue)
{
    EXPECT_EQ(fixed_text(12.3456, 3), QStringLiteral("12.346"));
    EXPECT_EQ(fixed_text(10, 6), QStringLiteral("10.000000"));
    // 0.0625 is stored exactly and lies halfway between 0.062 and 0.063; the tie goes to the even
    // last digit.
    EXPECT_EQ(fixed_text(0.0625, 3), QStringLiteral("0.062"));
    EXPECT_EQ(fixed_text(2.675, 2), QStringLiteral("2.67")); // 2.67499999...
    EXPECT_EQ(fixed_text(1e22, 3), QStringLiteral("10000000000000000000000.000"));
}

TEST(Round6, RoundsToSixDecimals)
{
    // Another exact tie: 0.0078125 lies halfway between 0.007812 and 0.007813 and goes to the even
    // digit.
    EXPECT_EQ(round6(0.0078125), 0.007812);
    EXPECT_EQ(round6(13.556151995385079), 13.556152);
    EXPECT_EQ(round6(56.556100000000001), 56.5561);
    EXPECT_EQ(round6(10.0 / 3.0), 3.333333);
}

// Whole values keep a ".0". Plain digits are used from 0.0001 up to just below 1e16; outside that
// range the text has an exponent with a sign and at least two digits. 0.1 + 0.2 needs all 17
// digits to read back as the same double.
TEST(DefaultNumberText, MatchesTheShortestRoundTrip)
{
    const struct {
        double value;
        const char *text;
    } cases[] = {
        {10.0, "10.0"},          {0.5, "0.5"},          {0.0001, "0.0001"},
        {12.25, "12.25"},        {0.0, "0.0"},          {-0.0, "-0.0"},
        {1e-05, "1e-05"},        {1.5e20, "1.5e+20"},   {1e16, "1e+16"},
        {9999999999999998.0, "9999999999999998.0"},     {0.1 + 0.2, "0.30000000000000004"},
        {-2.5, "-2.5"},          {123456.0, "123456.0"}, {1.25e-7, "1.25e-07"},
        {INF, "inf"},            {-INF, "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(default_number_text(c.value), QLatin1StringView(c.text)) << c.text;
}

// The fraction is dropped, not rounded, and -0.5 leaves no "-0" behind. 1e20 doesn't fit in 64
// bits and still comes out in full. Infinity and NaN have no whole part, so they throw.
TEST(WholeNumberText, CutsTowardZero)
{
    EXPECT_EQ(whole_number_text(23.9), QStringLiteral("23"));
    EXPECT_EQ(whole_number_text(-0.5), QStringLiteral("0"));
    EXPECT_EQ(whole_number_text(-3.7), QStringLiteral("-3"));
    EXPECT_EQ(whole_number_text(1e20), QStringLiteral("100000000000000000000"));
    EXPECT_THROW(whole_number_text(INF), mirdavel::Error);
    EXPECT_THROW(whole_number_text(std::nan("")), mirdavel::Error);
}

} // namespace

namespace {

// Escapes cover line breaks, tabs, the escape character that starts terminal sequences, and the
// Unicode line separator U+2028. A backslash is left as it is, so the shown text can't be turned
// back into the name with certainty: a real line break and a typed "\n" look the same.
TEST(Printable, EscapesWhatCouldSplitOrDriveALine)
{
    const struct {
        QString name;
        QString shown;
    } cases[] = {
        {QStringLiteral("plain 中文 name.mp3"), QStringLiteral("plain 中文 name.mp3")},
        {QStringLiteral("a\nb\rc\td"), QStringLiteral("a\\nb\\rc\\td")},
        {QStringLiteral("\x1b[31mred"), QStringLiteral("\\x1b[31mred")},
        {QString(QChar(0x7f)) + QChar(0x85) + QChar(0x2028), QStringLiteral("\\x7f\\u0085\\u2028")},
        {QStringLiteral("back\\slash"), QStringLiteral("back\\slash")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(printable(c.name), c.shown);
}

} // namespace
