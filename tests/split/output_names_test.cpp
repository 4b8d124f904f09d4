#include "support/printers.h"
#include "split/source_names.h"
#include "tools/command_lines.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Names are built from their parts: nothing in a source's name is read as a
// placeholder, by Qt or by the segment muxer.
TEST(OutputNames, HostileBaseNamesComeThroughEveryBuilderUnchanged)
{
    const QStringList bases = {
        QStringLiteral("a%1b"),     QStringLiteral("Q%2CA"),     QStringLiteral("%%"),
        QStringLiteral("%d"),       QStringLiteral("%05d"),      QStringLiteral("100%"),
        QStringLiteral("-x"),       QStringLiteral("a:b"),       QStringLiteral("it's \"q\""),
        QStringLiteral("two  spaces "), QStringLiteral("中文 名"), QString(200, QLatin1Char('n')),
    };
    for (const QString &base : bases) {
        EXPECT_EQ(piece_name(base, 12, QStringLiteral("mp3")), base + QStringLiteral("_part12.mp3"));
        EXPECT_EQ(tools::_pattern_to_first_file(segment_pattern_name(base, QStringLiteral("mkv")), 7),
                  base + QStringLiteral("_part00007.mkv"));
        EXPECT_EQ(trim_name(base, QStringLiteral("m4a")), base + QStringLiteral("_trim.m4a"));

        const std::vector<StemChoice> stems =
            distinct_stems({QStringLiteral("/in/") + base + QStringLiteral(".mp3"),
                            QStringLiteral("/in/") + base + QStringLiteral(".wav")},
                           {QStringLiteral("/out"), QStringLiteral("/out")}, OsKind::Other);
        ASSERT_EQ(stems.size(), 2u);
        EXPECT_EQ(stems[0].stem, base);
        EXPECT_EQ(stems[1].stem, base + QStringLiteral(" (2)"));
        EXPECT_TRUE(renamed_twin_line(base + QStringLiteral(".wav"), stems[1].stem)
                        .contains(QStringLiteral("“") + base + QStringLiteral(" (2)”")));
    }
}

} // namespace

namespace {

// Which names of a folder belong to the set of "Talk": a chapter's title may
// follow the number, but the outputs of sources whose names begin with
// "Talk_part3 " and the report are never pieces of "Talk".
TEST(OutputNames, PiecesOfAStemWithAndWithoutChapterTitles)
{
    const QStringList extensions = {QStringLiteral("mp3"), QStringLiteral("m4a")};
    struct Case {
        const char *name;
        bool piece;  // of "Talk", with one of the extensions
        bool output; // any output of "Talk"
    };
    const Case cases[] = {
        {"Talk_part3.mp3", true, true},
        {"Talk_part00003.m4a", true, true},
        {"Talk_part3 Chapter Three.mp3", true, true},
        {"Talk_part00012 One_Two_ 中文.m4a", true, true},
        {"Talk_part3 Chapter 1.5.mp3", true, true},
        {"Talk_part3 Intro.wav", false, true},
        {"Talk_part3_part1.mp3", false, false},
        {"Talk_part3 b_part1.mp3", false, false},
        {"Talk_part3 b_part2 x.mp3", false, false},
        {"Talk_part3 b_trim.mp3", false, false},
        {"Talk_part3 b_pieces.csv", false, false},
        {"Talk_part3 .mp3", false, false},
        {"Talk_pieces.csv", false, false},
        {"Talk_trim.mp3", false, true},
        {"Talker_part1.mp3", false, false},
    };
    for (const Case &c : cases) {
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(is_piece_name_of(QStringLiteral("Talk"), name, extensions), c.piece) << c.name;
        EXPECT_EQ(is_output_name_of(QStringLiteral("Talk"), name), c.output) << c.name;
    }
    EXPECT_EQ(titled_piece_name(QStringLiteral("Talk_part00003.m4a"), QStringLiteral("Chapter Three")),
              QStringLiteral("Talk_part00003 Chapter Three.m4a"));
    EXPECT_EQ(report_name(QStringLiteral("Talk (2)")), QStringLiteral("Talk (2)_pieces.csv"));
}

TEST(PatternToFirstFile, NamesTheFirstFile)
{
    const struct {
        const char *pattern;
        std::int64_t number;
        const char *expected;
    } cases[] = {
        {"Talk_part%05d.mp3", 1, "Talk_part00001.mp3"},
        {"Talk_part%05d.mp3", 123456, "Talk_part123456.mp3"},
        {"a%05d_b%05d", 7, "a00007_b00007"},
        {"Talk_part%d.mp3", 12, "Talk_part12.mp3"},
        {"Talk.mp3", 3, "Talk.mp3"},
        {"50%% off_part%05d.mp3", 2, "50% off_part00002.mp3"},
        {"a%%05d_part%05d.mp3", 1, "a%05d_part00001.mp3"},
        {"100%%.mp3", 1, "100%%.mp3"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(tools::_pattern_to_first_file(QString::fromUtf8(c.pattern), c.number),
                  QString::fromUtf8(c.expected))
            << c.pattern;
    }
}

} // namespace
