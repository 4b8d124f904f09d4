/*
 * Checks how output names are built from a source's base name, and how names found in a folder are
 * read back. The usual path is distinct_stems for the stems of a job's sources, then piece_name,
 * segment_pattern_name or trim_name for an output, then titled_piece_name where a chapter title is
 * added. The length tests pass those results through temporary_outputs, because a file has to fit
 * under its temporary name too, and hand in OsKind so that both kinds of system are tested on one
 * machine. Folders such as /out are plain strings here; the tests do not create them.
 */
#include "support/printers.h"
#include "common/error.h"
#include "outputs/set_record.h"
#include "outputs/temporary_outputs.h"
#include "platform/name_limits.h"
#include "platform/paths.h"
#include "split/chapter_plan.h"
#include "split/source_names.h"
#include "tools/command_lines.h"
#include "tools/real_runner.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Names are built from their parts: nothing in a source's name is read as a
// placeholder, by Qt or by the segment muxer.
TEST(OutputNames, HostileBaseNamesComeThroughEveryBuilderUnchanged)
{
    // The bases are awkward in different ways: "%1" is a QString::arg placeholder, "%d" and "%05d"
    // are number patterns, "%%" shrinks to "%" if it is unescaped once too often, "-x" looks like
    // an option, and a trailing space is lost by trimming. The 200 letters show that a stem which
    // still fits is not shortened, even with " (2)" added.
    const QStringList bases = {
        QStringLiteral("a%1b"),     QStringLiteral("Q%2CA"),     QStringLiteral("%%"),
        QStringLiteral("%d"),       QStringLiteral("%05d"),      QStringLiteral("100%"),
        QStringLiteral("-x"),       QStringLiteral("a:b"),       QStringLiteral("it's \"q\""),
        QStringLiteral("two  spaces "), QStringLiteral("中文 名"), QString(200, QLatin1Char('n')),
    };
    for (const QString &base : bases) {
        EXPECT_EQ(piece_name(base, 12, QStringLiteral("mp3")), base + QStringLiteral("_part12.mp3"));
        // The pattern has to escape the base's percent signs, because expanding it turns "%%" into
        // "%" and fills in "%05d". A base of "%05d" must come back as "%05d_part00007.mkv", with
        // the number in the part after the stem.
        EXPECT_EQ(tools::_pattern_to_first_file(segment_pattern_name(base, QStringLiteral("mkv")), 7),
                  base + QStringLiteral("_part00007.mkv"));
        EXPECT_EQ(trim_name(base, QStringLiteral("m4a")), base + QStringLiteral("_trim.m4a"));

        // The two sources differ in their extension alone, which the stem does not carry, so both
        // would write the same names into /out. The first keeps the base and the second gets "
        // (2)".
        const std::vector<StemChoice> stems =
            distinct_stems({QStringLiteral("/in/") + base + QStringLiteral(".mp3"),
                            QStringLiteral("/in/") + base + QStringLiteral(".wav")},
                           {QStringLiteral("/out"), QStringLiteral("/out")}, OsKind::Other);
        ASSERT_EQ(stems.size(), 2u);
        EXPECT_EQ(stems[0].stem, base);
        EXPECT_EQ(stems[1].stem, base + QStringLiteral(" (2)"));
        // The message must quote the new stem literally. A base such as "a%1b" would be altered if
        // the text were filled in by chained arg() calls.
        EXPECT_TRUE(renamed_twin_line(base + QStringLiteral(".wav"), stems[1].stem)
                        .contains(QStringLiteral("“") + base + QStringLiteral(" (2)”")));
    }
}

// Every name written for a long stem fits the system's limit, temporary
// names included, and so do its twin's; a title gets the room its piece's
// name leaves. A stem of exactly the room keeps every character.
TEST(OutputNames, EveryNameOfALongStemFits)
{
    const QString dir = QStringLiteral("/out/split_output");
    const QString title = QString(120, QChar(0x7ae0));
    struct Case {
        const char *name;
        QString base;
    };
    // In UTF-8 the bases take 300, 240, 280 and 270 bytes, in UTF-16 300, 80, 140 and 180 units,
    // so whether a base must be cut depends on how the system counts. The 240 bytes would fit a
    // limit of 255 as they stand, and pass it once an ending and a temporary name are added.
    const Case cases[] = {
        {"ascii", QString(300, QLatin1Char('n'))},
        {"chinese", QString(80, QChar(0x8bfe))},
        {"emoji", QString::fromUtf8("😀").repeated(70)},
        {"combining", QString::fromUtf8("e\xcc\x81").repeated(90)},
    };
    for (const OsKind os : {OsKind::Other, OsKind::Windows}) {
        for (const Case &c : cases) {
            const std::vector<StemChoice> stems = distinct_stems(
                {QStringLiteral("/in/") + c.base + QStringLiteral(".webm"), QStringLiteral("/in2/") + c.base + QStringLiteral(".mp3")},
                {QStringLiteral("/out"), QStringLiteral("/out")}, os);
            ASSERT_EQ(stems.size(), 2u);
            EXPECT_TRUE(stems[1].renamed);
            EXPECT_TRUE(stems[1].stem.endsWith(QStringLiteral(" (2)")));
            for (const StemChoice &choice : stems) {
                const QString &stem = choice.stem;
                // Without the four characters of " (2)", a stem must be a beginning of its base:
                // it may lose its end, but nothing in the middle.
                EXPECT_TRUE(c.base.startsWith(stem.left(stem.size() - (choice.renamed ? 4 : 0)))) << c.name;
                // Measures a bare file name, so a caller that holds a path takes fileName() first.
                // The check does not stop the test, and one run can show several names that are
                // too long.
                const auto fits = [&](const QString &name) {
                    EXPECT_LE(platform::name_length(name, os), platform::NAME_LIMIT)
                        << c.name << ' ' << static_cast<int>(os) << ' ' << qPrintable(name);
                };
                const auto temporary = [](const tools::RunOutputs &outputs) {
                    return outputs::temporary_outputs(outputs);
                };
                // 100000 has six digits, one more than "%05d" pads to, so these names are longer
                // than those of smaller numbers.
                const QString piece = piece_name(stem, 100000, QStringLiteral("webm"));
                fits(QFileInfo(temporary(tools::RunOutputs::file(dir + QLatin1Char('/') + piece)).path).fileName());
                // The temporary path of segments is still a pattern. It is measured with the
                // number filled in, because "%05d" and doubled percent signs do not have the
                // length of the real name. The segment list is a further file and has to fit by
                // itself.
                const outputs::TemporaryOutputs segments = temporary(
                    tools::RunOutputs::segments(dir + QLatin1Char('/') + segment_pattern_name(stem, QStringLiteral("webm")), 100000));
                fits(QFileInfo(segments.segment_list).fileName());
                fits(QFileInfo(tools::_pattern_to_first_file(segments.path, 100000)).fileName());
                fits(QFileInfo(temporary(tools::RunOutputs::file(dir + QLatin1Char('/') + trim_name(stem, QStringLiteral("webm")))).path).fileName());
                // Files written with QSaveFile and QLockFile get a suffix of
                // 7 while they are written or taken over.
                fits(report_name(stem) + QStringLiteral(".XXXXXX"));
                fits(QFileInfo(platform::native_join(dir, outputs::set_lock_name(stem))).fileName() + QStringLiteral(".rmlock"));
                fits(QLatin1Char('.') + stem + QStringLiteral(".mirdavel-set.XXXXXX"));

                // A Windows path holds 259 units: a stem this long fails its
                // file there, whatever its titles.
                bool path_fits = true;
                // An Error is the refusal expected here; an exception of another type would fail
                // the test.
                try {
                    check_path_room(dir, stem, QStringLiteral("webm"), os);
                } catch (const Error &) {
                    path_fits = false;
                }
                // The folder is short, so a path limit is no excuse on the other systems; a
                // refusal is accepted on Windows alone.
                EXPECT_TRUE(path_fits || os == OsKind::Windows) << c.name;
                // Both ways of numbering are tried: a fast name comes from the segment pattern,
                // where 2 becomes "00002", the other from piece_name, where 12 stays "12". The
                // digits take room from the title, so title_room is told the number and the mode.
                for (const bool fast : {false, true}) {
                    ChapterPlan chapters;
                    chapters.titles = {title, title};
                    const std::int64_t number = fast ? 2 : 12;
                    // The titles are fitted even where the path was refused, so these calls must
                    // not throw for such a stem; the checks on the result are then skipped.
                    fit_titles(chapters, title_room(dir, stem, QStringLiteral("webm"), number, fast, os), os);
                    if (!path_fits)
                        continue;
                    // The title is 120 characters of three bytes, 360 in UTF-8, too long before
                    // the stem is even counted. On Windows it is 120 units and may fit whole, so
                    // nothing is expected there.
                    if (os == OsKind::Other) {
                        EXPECT_TRUE(chapters.titles_cut) << c.name << fast;
                    }
                    EXPECT_FALSE(chapters.titles[0].isEmpty()) << c.name << static_cast<int>(os) << fast;
                    const QString numbered = fast ? tools::_pattern_to_first_file(segment_pattern_name(stem, QStringLiteral("webm")), number)
                                                  : piece_name(stem, number, QStringLiteral("webm"));
                    fits(QFileInfo(temporary(tools::RunOutputs::file(dir + QLatin1Char('/') + titled_piece_name(numbered, chapters.titles[0]))).path).fileName());
                }
            }
        }
    }

    // Each letter is one byte, so the number of characters equals the room. One letter more is cut
    // back to the same stem.
    const QString at_room(stem_room(QStringLiteral("mp3"), OsKind::Other), QLatin1Char('a'));
    EXPECT_EQ(fitted_stem(at_room, QStringLiteral("mp3"), OsKind::Other), at_room);
    EXPECT_EQ(fitted_stem(at_room + QLatin1Char('b'), QStringLiteral("mp3"), OsKind::Other), at_room);
    // A twin's suffix does not make a stem count as shortened; a missing end does.
    EXPECT_FALSE(is_shortened_stem(at_room, at_room + QStringLiteral(" (2)")));
    EXPECT_TRUE(is_shortened_stem(at_room + QLatin1Char('b'), at_room));
}

// Two long names that differ only past what their stems keep are twins.
TEST(OutputNames, LongNamesThatShareTheirKeptBeginningAreTwins)
{
    // 90 characters of three bytes are 270, over the limit by themselves, so both stems are cut
    // inside the common part and the last characters, which tell the names apart, are gone.
    const QString common(90, QChar(0x8bfe));
    const std::vector<StemChoice> stems =
        distinct_stems({QStringLiteral("/in/") + common + QStringLiteral("甲.mp3"),
                        QStringLiteral("/in/") + common + QStringLiteral("乙.mp3")},
                       {QStringLiteral("/out"), QStringLiteral("/out")}, OsKind::Other);
    ASSERT_EQ(stems.size(), 2u);
    EXPECT_FALSE(stems[0].renamed);
    EXPECT_TRUE(stems[1].renamed);
    // The suffix needs four bytes and one of these characters gives back three; the rest comes
    // from bytes the first stem left unused. So the twin loses exactly one character more.
    EXPECT_EQ(stems[1].stem, stems[0].stem.chopped(1) + QStringLiteral(" (2)"));
}

// A folder so deep that the outputs' paths would pass the system's limit.
TEST(OutputNames, PathsBeyondTheSystemsLimitAreRefused)
{
    const QString stem = QStringLiteral("Talk");
    // For "Talk" this is 1 + 4 + 39 + 4 = 48 units beyond the folder. The Windows folder is 3 +
    // 208 = 211 long, which makes the path exactly 259, and one more "d" is refused at 260. The
    // other folder is 4047 long, and 4047 + 48 = 4095.
    const qsizetype overhead = 1 + stem.size() + 39 + 4; // "/", the list's temporary name
    const QString fits_windows = QStringLiteral("C:\\") + QString(259 - overhead - 3, QLatin1Char('d'));
    EXPECT_NO_THROW(check_path_room(fits_windows, stem, QStringLiteral("mp3"), OsKind::Windows));
    EXPECT_THROW(check_path_room(fits_windows + QLatin1Char('d'), stem, QStringLiteral("mp3"), OsKind::Windows),
                 Error);
    const QString fits_linux = QLatin1Char('/') + QString(4095 - overhead - 1, QLatin1Char('d'));
    EXPECT_NO_THROW(check_path_room(fits_linux, stem, QStringLiteral("mp3"), OsKind::Other));
    EXPECT_THROW(check_path_room(fits_linux + QLatin1Char('d'), stem, QStringLiteral("mp3"), OsKind::Other), Error);
    // Of the 48 units behind the folder, the slash takes 1, a temporary prefix like
    // ".mirdavel-abcdefghijkl." 23, "Talk_part3.mp3" 14 and the space before the title 1, which
    // leaves 9.
    EXPECT_EQ(title_room(fits_linux, stem, QStringLiteral("mp3"), 3, false, OsKind::Other), 9);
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
    // A name that can be read in two ways is refused: "Talk_part3 b_part1.mp3" may be piece 3 with
    // the title "b_part1" or piece 1 of a source "Talk_part3 b", and claiming it could cost that
    // source its file. A space after the number must be followed by a title, and a dot inside a
    // title does not begin the extension.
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
        // The first check depends on the extensions passed in. The second does not, and it accepts
        // the trim output as well, which is why "Talk_part3 Intro.wav" and "Talk_trim.mp3" differ
        // between the two.
        EXPECT_EQ(is_piece_name_of(QStringLiteral("Talk"), name, extensions), c.piece) << c.name;
        EXPECT_EQ(is_output_name_of(QStringLiteral("Talk"), name), c.output) << c.name;
    }
    EXPECT_EQ(titled_piece_name(QStringLiteral("Talk_part00003.m4a"), QStringLiteral("Chapter Three")),
              QStringLiteral("Talk_part00003 Chapter Three.m4a"));
    EXPECT_EQ(report_name(QStringLiteral("Talk (2)")), QStringLiteral("Talk (2)_pieces.csv"));
}

TEST(PatternToFirstFile, NamesTheFirstFile)
{
    // "%05d" pads to at least five digits, so 123456 keeps its six, and a second placeholder gets
    // the same number. "%%" is consumed as a pair, which leaves the "05d" after it as plain text.
    // Without a placeholder the name is not treated as a pattern, and "100%%.mp3" keeps both
    // signs.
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

// The names of a folder are sorted once by the stems they may be outputs
// of; each stem then finds its own among them.
TEST(OutputNames, NamesAreSortedByTheStemsTheyMayBelongTo)
{
    // A name may list several stems, and their order counts in the comparison. One with a
    // temporary prefix is listed both as it stands and without the prefix, since a source could
    // really have such a name. Reports, set records and locks list none.
    const struct {
        const char *name;
        QStringList stems;
    } cases[] = {
        {"01_part1.mp3", {QStringLiteral("01")}},
        {"01_part00002.m4a", {QStringLiteral("01")}},
        {"01_part3 Intro.mp4", {QStringLiteral("01")}},
        {"01_trim.mp3", {QStringLiteral("01")}},
        {"Talk_part3 b_part1.mp3", {QStringLiteral("Talk"), QStringLiteral("Talk_part3 b")}},
        {".mirdavel-abcdefghijkl.01_part1.mp3", {QStringLiteral(".mirdavel-abcdefghijkl.01"), QStringLiteral("01")}},
        {".mirdavel-abcdefghijkl.01_part00001.mp3.csv",
         {QStringLiteral(".mirdavel-abcdefghijkl.01"), QStringLiteral("01")}},
        {"01_pieces.csv", {}},
        {".01.mirdavel-set", {}},
        {".01.lock", {}},
        {"01_partial.mp3", {}},
        {"01_part\xef\xbc\x91.mp3", {}}, // a full-width digit numbers no piece
    };
    for (const auto &c : cases)
        EXPECT_EQ(stems_named_in(QString::fromUtf8(c.name)), c.stems) << c.name;
}

} // namespace
