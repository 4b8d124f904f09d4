/*
 * Exercises the patterns that name output pieces, in three steps: reading the typed text, filling
 * it in for one piece, and recognising the finished name again. Reading gives a result with an
 * optional pattern and a problem text; the accepted table goes on to build and match names from
 * it, while the refused table stops at the message. Both tables feed one parameterised body each,
 * so a new rule usually needs just one more row. The plain tests after them cover an empty
 * pattern, names too long for the limit, and the marks that keep sources with equal stems apart.
 */
#include "support/printers.h"
#include "outputs/temporary_outputs.h"
#include "platform/name_limits.h"
#include "split/name_pattern.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// The sample piece that the expected names are worked out from. The end has a fraction on purpose:
// 135.25 shows as 02m15s in clock form but as 135.25 in seconds. Fields not set here keep their
// defaults, so a row that needs hours or a twin mark sets them itself.
PieceFields third_of_twelve()
{
    PieceFields fields;
    fields.stem = QStringLiteral("Talk");
    fields.number = 3;
    fields.count = 12;
    fields.title = QStringLiteral("Intro");
    fields.start = 90.0;
    fields.end = 135.25;
    fields.extension = QStringLiteral("mp3");
    return fields;
}

// One row of the accepted table. The optional change edits the sample piece before naming; it is a
// plain function pointer, so a row's lambda cannot capture anything.
struct FormatCase {
    const char *name;
    const char *pattern;
    const char *expected;
    void (*change)(PieceFields &) = nullptr;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the same namespace as the
// type; failures then show the row's name.
void PrintTo(const FormatCase &c, std::ostream *os) { *os << c.name; }

class PatternNames : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PatternNames, GiveThePiecesName)
{
    const FormatCase &c = GetParam();
    const PatternReading reading = read_name_pattern(QString::fromUtf8(c.pattern));
    ASSERT_TRUE(reading.pattern) << qPrintable(reading.problem);
    PieceFields fields = third_of_twelve();
    if (c.change)
        c.change(fields);
    // The result is an optional, and an empty one never equals a string, so a piece that gets no
    // name fails here without being dereferenced.
    EXPECT_EQ(pattern_piece_name(*reading.pattern, fields, OsKind::Other), QString::fromUtf8(c.expected));
    // Whatever the name holds, its own pattern knows it again, and no other
    // stem's or twin's.
    const QStringList extensions{QStringLiteral("mp3"), QStringLiteral("m4a")};
    const QString name = QString::fromUtf8(c.expected);
    EXPECT_TRUE(matches_pattern_name(*reading.pattern, fields.stem, fields.twin_mark, name, extensions));
    // The extension is part of the match: the same name is not recognised when only wav is
    // accepted.
    EXPECT_FALSE(matches_pattern_name(*reading.pattern, fields.stem, fields.twin_mark, name, {QStringLiteral("wav")}));
    // Limited to patterns that use the stem: "{n:02}" gives 03.mp3 whatever the source, so another
    // stem would not tell such names apart.
    if (reading.pattern->names_stem())
        EXPECT_FALSE(matches_pattern_name(*reading.pattern, QStringLiteral("Other"), fields.twin_mark, name, extensions));
}

INSTANTIATE_TEST_SUITE_P(
    Table, PatternNames,
    ::testing::Values(
        FormatCase{"stem_and_number", "{stem}_{n}", "Talk_3.mp3"},
        FormatCase{"padded_number", "{stem} - {n:02}", "Talk - 03.mp3"},
        FormatCase{"padding_never_cuts", "{n:01}", "3.mp3"},
        FormatCase{"count", "{n:03} of {count}", "003 of 12.mp3"},
        FormatCase{"title", "{n:02} {title}", "03 Intro.mp3"},
        FormatCase{"empty_title_takes_its_separators", "{n:02} - {title}", "03.mp3",
                   [](PieceFields &f) { f.title.clear(); }},
        FormatCase{"empty_title_opening_the_name", "{title} - {n:02}", "03.mp3",
                   [](PieceFields &f) { f.title.clear(); }},
        FormatCase{"empty_title_between", "{stem} {title} {n}", "Talk 3.mp3",
                   [](PieceFields &f) { f.title.clear(); }},
        FormatCase{"clock", "{stem} {start}-{end}", "Talk 01m30s-02m15s.mp3"},
        FormatCase{"clock_with_hours", "{start}", "0h01m30s.mp3", [](PieceFields &f) { f.hours = true; }},
        FormatCase{"clock_past_an_hour", "{end}", "1h02m03s.mp3",
                   [](PieceFields &f) {
                       // 3723.4 seconds is 1 × 3600 + 2 × 60 + 3, with the 0.4 dropped, hence
                       // 1h02m03s.
                       f.hours = true;
                       f.end = 3723.4;
                   }},
        FormatCase{"seconds", "{start_s}_{end_s}", "90_135.25.mp3"},
        FormatCase{"extension_text", "{stem} {ext} {n}", "Talk mp3 3.mp3"},
        FormatCase{"braces", "{{{n}}}", "{3}.mp3"},
        FormatCase{"twin_without_stem", "{n:02}", "03 (2).mp3", [](PieceFields &f) { f.twin_mark = QStringLiteral(" (2)"); }},
        FormatCase{"twin_in_its_stem", "{stem}-{n}", "Talk (2)-3.mp3",
                   [](PieceFields &f) {
                       // The stem already carries the mark, so it must not be added again; in the
                       // row above, without a stem, it goes after the number.
                       f.stem = QStringLiteral("Talk (2)");
                       f.twin_mark = QStringLiteral(" (2)");
                   }},
        FormatCase{"chinese", "第{n}集 {title}", "第3集 开场.mp3", [](PieceFields &f) { f.title = QStringLiteral("开场"); }}));

// A pattern without a field that tells pieces apart, one that leads out of
// the output folder, one with a character the file systems refuse, or one
// that cannot be read is refused, with one message naming it as typed.
struct RefusedCase {
    const char *name;
    const char *pattern;
    const char *message_part;
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class RefusedPatterns : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedPatterns, AreRefusedWithOneMessage)
{
    const RefusedCase &c = GetParam();
    const PatternReading reading = read_name_pattern(QString::fromUtf8(c.pattern));
    EXPECT_FALSE(reading.pattern);
    EXPECT_TRUE(reading.problem.contains(QString::fromUtf8(c.message_part))) << qPrintable(reading.problem);
    // The whole pattern must appear between Chinese quotation marks, exactly as typed, besides the
    // part that gives the reason.
    EXPECT_TRUE(reading.problem.contains(QStringLiteral("“") + QString::fromUtf8(c.pattern) + QStringLiteral("”")))
        << qPrintable(reading.problem);
}

// A count is equal for all pieces, so "{stem}_{count}" would name all twelve Talk_12. A colon
// after a leading drive letter counts as leaving the folder, while one further on is merely a
// refused character.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPatterns,
    ::testing::Values(RefusedCase{"no_number", "{stem} {title}", "同一个文件名"},
                      RefusedCase{"count_tells_nothing_apart", "{stem}_{count}", "同一个文件名"},
                      RefusedCase{"slash", "{stem}/{n}", "输出文件夹之外"},
                      RefusedCase{"parent", "../{n}", "输出文件夹之外"},
                      RefusedCase{"backslash", "..\\{n}", "输出文件夹之外"},
                      RefusedCase{"drive", "C:{n}", "输出文件夹之外"},
                      RefusedCase{"colon", "{n}:{title}", "不允许"},
                      RefusedCase{"question_mark", "{n}?", "不允许"},
                      RefusedCase{"star", "*{n}", "不允许"},
                      RefusedCase{"quote", "\"{n}\"", "不允许"},
                      RefusedCase{"control", "{n}\t{title}", "U+0009"},
                      RefusedCase{"hidden", ".{n}", "隐藏"},
                      RefusedCase{"unknown_field", "{stem}_{number}", "{number}"},
                      RefusedCase{"width_without_zero", "{n:2}", "{n:2}"},
                      RefusedCase{"open_brace", "{stem_{n}", "花括号"},
                      RefusedCase{"lone_close", "{n}}x", "花括号"}));

TEST(NamePatterns, AnEmptyPatternKeepsTheDefaultNames)
{
    // Spaces alone count as empty too. The result is still a valid pattern, not a refusal, so
    // callers must ask empty() to tell it apart.
    for (const char *typed : {"", "   "}) {
        const PatternReading reading = read_name_pattern(QString::fromUtf8(typed));
        ASSERT_TRUE(reading.pattern);
        EXPECT_TRUE(reading.pattern->empty());
        EXPECT_TRUE(reading.problem.isEmpty());
    }
}

// A name and its temporary name fit the system's limit: a long title gives
// up its end; a name too long without one is no name.
TEST(NamePatterns, LongNamesGiveUpTheirTitleFirst)
{
    const NamePattern titled = *read_name_pattern(QStringLiteral("{stem} {n:02} {title}")).pattern;
    PieceFields fields = third_of_twelve();
    // Each of these characters takes 3 bytes in UTF-8, so the title alone is 600 bytes.
    fields.title = QString(200, QChar(0x7ae0));
    const std::optional<QString> name = pattern_piece_name(titled, fields, OsKind::Other);
    ASSERT_TRUE(name);
    // The temporary name is the longer of the two, so its extra length is counted as well.
    EXPECT_LE(platform::name_length(*name, OsKind::Other) + outputs::temporary_name_overhead(), platform::NAME_LIMIT);
    EXPECT_TRUE(name->startsWith(QStringLiteral("Talk 03 ") + QChar(0x7ae0)));
    EXPECT_TRUE(name->endsWith(QStringLiteral(".mp3")));

    // This comes to 240 + 1 + 4 = 245 characters before the temporary overhead. The piece still
    // has its long title, but the pattern does not use it, so nothing can be given up.
    const NamePattern long_text = *read_name_pattern(QString(240, QLatin1Char('x')) + QStringLiteral("{n}")).pattern;
    EXPECT_FALSE(pattern_piece_name(long_text, fields, OsKind::Other));
}

TEST(NamePatterns, TwinMarks)
{
    EXPECT_EQ(twin_mark_of(QStringLiteral("Talk"), QStringLiteral("Talk")), QString());
    // The mark is what the first name has beyond the second, including the leading space, the form
    // the table rows put in twin_mark.
    EXPECT_EQ(twin_mark_of(QStringLiteral("Talk (2)"), QStringLiteral("Talk")), QStringLiteral(" (2)"));
    // A source whose own name ends in a number in brackets is no twin.
    EXPECT_EQ(twin_mark_of(QStringLiteral("Talk (3)"), QStringLiteral("Talk (3)")), QString());
}

} // namespace
