/*
 * Exercises the path of a cue sheet from raw bytes to the names of the pieces cut from its audio.
 * Bytes go through decode_cue_bytes, which settles their encoding; text goes through
 * parse_cue_text, which yields files and their tracks; those tracks become chapters, then a plan,
 * and chapter_piece_name names the pieces from that plan. The stages are tested apart, so a wrong
 * encoding guess does not show up as a parsing failure. Sheets are inline literals, and no audio
 * or disk file is involved.
 */
#include "support/printers.h"
#include "common/error.h"
#include "split/chapter_plan.h"
#include "split/cue_sheet.h"
#include "split/cue_source.h"

#include <QStringEncoder>

#include <cmath>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// Sheets as the programs that write them lay them out.
struct SheetCase {
    // Becomes the last part of the test's name, so it must be unique and hold only characters that
    // GoogleTest accepts there, which rules out spaces.
    const char *name;
    const char *text;
    // The four album fields expect QString() where the sheet lacks them; a null string equals an
    // empty one, so the comparison does not tell the two apart.
    QString title;
    QString performer;
    QString genre;
    QString date;
    // Per file: its name, then per track: number, title, performer, start, pregap (<0: none).
    struct Track {
        // The value, not the digits as written: "TRACK 1" and "TRACK 01" both give 1.
        std::int64_t number;
        QString title;
        // The track's own PERFORMER only. The parser does not fill it from the album: with "Band"
        // given above the first FILE alone, the tracks still expect an empty string.
        QString performer;
        // INDEX 01 in seconds from the start of the track's own file. The form is
        // minutes:seconds:frames with 75 frames to the second, so 03:12:00 is 192.0 and 00:00:33
        // is 33/75.
        double start;
        // INDEX 00 as a position in the file, not as a length: 03:10:40 gives 190 + 40/75. Zero is
        // a real position, so only a negative value can stand for a missing one.
        double pregap;
    };
    struct File {
        QString name;
        // A track belongs to the file that holds its INDEX 01. In OneFilePerTrackWithGapsAppended,
        // track 2 is opened under 01.wav with an INDEX 00 there, but it is expected under 02.wav
        // at 0.0 with no pregap, as a position in 01.wav means nothing in 02.wav.
        std::vector<Track> tracks;
    };
    std::vector<File> files;
};

// Needs no members: it only ties the case type to the suite name that TEST_P and
// INSTANTIATE_TEST_SUITE_P share.
class CueSheetForms : public testing::TestWithParam<SheetCase> {};

// Walks the expected and parsed trees side by side. Counts are asserted and fields merely
// expected, so one run reports all wrong fields but never indexes past a list that came out too
// short.
TEST_P(CueSheetForms, ReadsTracksAndAlbumFields)
{
    const SheetCase &c = GetParam();
    // The text is already Unicode here, so encoding detection plays no part in these cases.
    const CueSheet sheet = parse_cue_text(QString::fromUtf8(c.text));
    EXPECT_EQ(sheet.title, c.title);
    EXPECT_EQ(sheet.performer, c.performer);
    EXPECT_EQ(sheet.genre, c.genre);
    EXPECT_EQ(sheet.date, c.date);
    ASSERT_EQ(sheet.files.size(), c.files.size());
    for (std::size_t f = 0; f < c.files.size(); ++f) {
        EXPECT_EQ(sheet.files[f].name, c.files[f].name);
        ASSERT_EQ(sheet.files[f].tracks.size(), c.files[f].tracks.size()) << "file " << f;
        for (std::size_t t = 0; t < c.files[f].tracks.size(); ++t) {
            const CueTrack &got = sheet.files[f].tracks[t];
            const SheetCase::Track &want = c.files[f].tracks[t];
            EXPECT_EQ(got.number, want.number);
            EXPECT_EQ(got.title, want.title);
            EXPECT_EQ(got.performer, want.performer);
            // Fractions such as 40/75 have no exact binary form, so the comparison allows the few
            // units of rounding that EXPECT_DOUBLE_EQ does.
            EXPECT_DOUBLE_EQ(got.start, want.start);
            // Presence is checked apart from the value, so a pregap of 0.0 that gets lost is
            // reported instead of passing for none.
            EXPECT_EQ(got.pregap.has_value(), want.pregap >= 0.0) << "track " << want.number;
            // Reading an empty optional is undefined, and a mismatch in presence has already been
            // reported above.
            if (got.pregap && want.pregap >= 0.0)
                EXPECT_DOUBLE_EQ(*got.pregap, want.pregap);
        }
    }
}

// Shared by the cases whose sheets say Album and Band, whatever the quoting or letter case of the
// keywords.
const QString A = QStringLiteral("Album");
const QString P = QStringLiteral("Band");

// Each sheet runs as a test of its own, named by the lambda at the end. Some values sit on limits:
// in "120:00:74" the minutes run past 59 and 74 is the last frame of a second, giving 7200 +
// 74/75.
INSTANTIATE_TEST_SUITE_P(
    Sheets, CueSheetForms,
    testing::Values(
        SheetCase{"ExactAudioCopyWithRemAndCrlf",
                  "REM GENRE Rock\r\nREM DATE 1999\r\nREM DISCID 860B640B\r\nREM COMMENT \"ExactAudioCopy v1.6\"\r\n"
                  "PERFORMER \"Band\"\r\nTITLE \"Album\"\r\nFILE \"Band - Album.flac\" WAVE\r\n"
                  "  TRACK 01 AUDIO\r\n    TITLE \"Intro\"\r\n    PERFORMER \"Band\"\r\n    INDEX 01 00:00:00\r\n"
                  "  TRACK 02 AUDIO\r\n    TITLE \"Song: Two\"\r\n    PERFORMER \"Guest\"\r\n    INDEX 00 03:10:40\r\n"
                  "    INDEX 01 03:12:00\r\n",
                  A, P, QStringLiteral("Rock"), QStringLiteral("1999"),
                  {{QStringLiteral("Band - Album.flac"),
                    {{1, QStringLiteral("Intro"), P, 0.0, -1.0},
                     {2, QStringLiteral("Song: Two"), QStringLiteral("Guest"), 192.0, 190.0 + 40.0 / 75.0}}}}},
        SheetCase{"ByteOrderMarkAndQuotedGenre",
                  "\xef\xbb\xbfREM GENRE \"Hip Hop\"\nREM DATE \"2001-05\"\nTITLE \"专辑\"\nFILE \"专辑.ape\" WAVE\n"
                  "TRACK 1 AUDIO\nTITLE \"第一首\"\nINDEX 01 00:00:00\n",
                  QStringLiteral("专辑"), QString(), QStringLiteral("Hip Hop"), QStringLiteral("2001-05"),
                  {{QStringLiteral("专辑.ape"), {{1, QStringLiteral("第一首"), QString(), 0.0, -1.0}}}}},
        SheetCase{"UnquotedValuesWithSpacesAndLowerCase",
                  "performer Band\ntitle Album\nfile album.wav wave\ntrack 01 audio\ntitle Long Song Name\n"
                  "index 01 00:00:00\ntrack 02 audio\nindex 01 120:00:74\n",
                  A, P, QString(), QString(),
                  {{QStringLiteral("album.wav"),
                    {{1, QStringLiteral("Long Song Name"), QString(), 0.0, -1.0},
                     {2, QString(), QString(), 7200.0 + 74.0 / 75.0, -1.0}}}}},
        SheetCase{"MissingTitlesAndAlbumPerformerOnly",
                  "PERFORMER \"Band\"\nFILE \"a.flac\" FLAC\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                  "TRACK 02 AUDIO\nINDEX 01 01:00:00\n",
                  QString(), P, QString(), QString(),
                  {{QStringLiteral("a.flac"), {{1, QString(), QString(), 0.0, -1.0}, {2, QString(), QString(), 60.0, -1.0}}}}},
        SheetCase{"FirstTrackPregapAndHiddenTrack",
                  "FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:33\n"
                  "TRACK 02 AUDIO\nINDEX 01 00:30:00\n",
                  QString(), QString(), QString(), QString(),
                  {{QStringLiteral("a.wav"), {{1, QString(), QString(), 33.0 / 75.0, 0.0}, {2, QString(), QString(), 30.0, -1.0}}}}},
        SheetCase{"OneFilePerTrackWithGapsAppended",
                  "TITLE Album\nFILE \"01.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                  "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 00 04:00:00\n"
                  "FILE \"02.wav\" WAVE\n    INDEX 01 00:00:00\n"
                  "FILE \"03.wav\" WAVE\n  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n",
                  A, QString(), QString(), QString(),
                  {{QStringLiteral("01.wav"), {{1, QStringLiteral("One"), QString(), 0.0, -1.0}}},
                   {QStringLiteral("02.wav"), {{2, QStringLiteral("Two"), QString(), 0.0, -1.0}}},
                   {QStringLiteral("03.wav"), {{3, QStringLiteral("Three"), QString(), 2.0, 0.0}}}}},
        // Unquoted names keep their spaces: the last word is the file's type.
        SheetCase{"UnquotedFileNamesWithSpaces",
                  "FILE with space.flac WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                  "FILE  Band - Side  B.wav   WAVE \nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"
                  "FILE bare.flac\nTRACK 03 AUDIO\nINDEX 01 00:00:00\n",
                  QString(), QString(), QString(), QString(),
                  {{QStringLiteral("with space.flac"), {{1, QString(), QString(), 0.0, -1.0}}},
                   {QStringLiteral("Band - Side  B.wav"), {{2, QString(), QString(), 0.0, -1.0}}},
                   {QStringLiteral("bare.flac"), {{3, QString(), QString(), 0.0, -1.0}}}}}),
    [](const testing::TestParamInfo<SheetCase> &info) { return std::string(info.param.name); });

// Lines count from 1, and the line named is the one to mend. A track without INDEX 01 is reported
// at its TRACK line, 2, though the next TRACK line is where the lack shows. A sheet with no tracks
// has no such line, so only the message is checked.
TEST(CueSheet, BadSheetsFailWithTheirLine)
{
    struct Case {
        const char *text;
        // Only has to occur within the message, so short entries pin the line number while the
        // long ones pin the track numbers and times too.
        const char *says;
    };
    // The first three fail on the time itself: a missing field, then second 60 and frame 75, each
    // one past its limit. In the last, three frames are 3/75 = 0.04 seconds, under the 0.05 that
    // the message names.
    const Case cases[] = {
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 1:2\n", "第 3 行"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:60:00\n", "第 3 行"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:75\n", "第 3 行"},
        {"TRACK 01 AUDIO\nINDEX 01 00:00:00\n", "第 1 行"},
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nTITLE x\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n", "第 2 行"},
        {"TITLE \"nothing\"\n", "没有音轨"},
        // Times that go backwards in one file: the track that goes back.
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\n"
         "TRACK 03 AUDIO\nTITLE x\nINDEX 01 00:10:00\nTRACK 04 AUDIO\nINDEX 01 00:35:00\n",
         "第 8 行有误：音轨 3 的 INDEX 01（00:10:00）早于音轨 2 的（00:30:00）"},
        // Two tracks at one time: the first of them would hold nothing.
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\n"
         "TRACK 03 AUDIO\nINDEX 00 00:29:00\nINDEX 01 00:30:00\n",
         "第 8 行有误：音轨 3 的 INDEX 01（00:30:00）与音轨 2 的相同，音轨 2 的长度为零"},
        // Three frames: shorter than the shortest piece the plan keeps.
        {"FILE a.wav WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:30:00\n"
         "TRACK 03 AUDIO\nINDEX 01 00:30:03\n",
         "第 7 行有误：音轨 3 的 INDEX 01（00:30:03）紧接音轨 2 的（00:30:00），音轨 2 短于 0.05 秒"},
    };
    for (const Case &c : cases) {
        try {
            parse_cue_text(QString::fromUtf8(c.text));
            // Reached only when the parser accepts the sheet; without it a bad sheet that raises
            // nothing would pass unnoticed.
            ADD_FAILURE() << c.text;
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.says))) << e.message().toStdString();
        }
    }
}

// GBK, Big5, Shift_JIS and windows-1252 are not among the encodings built into QStringConverter,
// so these tests need a Qt that gets them from ICU or a like source.
QByteArray encoded(const char *codec, const QString &text)
{
    QStringEncoder encoder(codec);
    // encode() hands back a light object that still refers to the encoder. The QByteArray return
    // type makes the conversion happen here, while the encoder is alive; an auto return type would
    // not.
    return encoder.encode(text);
}

// Both the text and the reported encoding must match. The locale is only a hint: several cases
// pair a sheet with a system encoding that would misread it, and the bytes have to win.
TEST(CueSheet, DetectsTheEncodingItWasWrittenIn)
{
    const QString chinese = QStringLiteral("TITLE \"春天的故事\"\nPERFORMER \"董文华\"\nTRACK 01 AUDIO\nTITLE \"我们的生活充满阳光\"\n");
    const QString traditional = QStringLiteral("TITLE \"月亮代表我的心\"\nPERFORMER \"鄧麗君\"\nTRACK 01 AUDIO\nTITLE \"甜蜜蜜\"\n");
    const QString japanese = QStringLiteral("TITLE \"さくら（独唱）\"\nPERFORMER \"森山直太朗\"\nTRACK 01 AUDIO\nTITLE \"夏の終わり\"\n");
    // The long dash and the curly apostrophe exist in windows-1252 but not in ISO-8859-1.
    const QString western = QStringLiteral(
        "REM GENRE \"Chanson\"\r\nPERFORMER \"Édith Piaf\"\r\nTITLE \"Café Olé – Über Straße\"\r\n"
        "FILE \"Édith Piaf - Café Olé.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n    TITLE \"Non, je ne regrette rien\"\r\n"
        "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"Hymne à l’amour\"\r\n    INDEX 01 02:21:00\r\n");
    // Uses only characters that ISO-8859-1 and windows-1252 store as the same bytes, which is why
    // the Latin-1 case expects windows-1252 as the answer.
    const QString latin = QStringLiteral("PERFORMER \"Über Straße\"\nTITLE \"Café Olé\"\n");
    // Shift-JIS stores half-width kana as single bytes from 0xA1 to 0xDF, and two of them in a row
    // also form a valid GBK pair.
    const QString half_width = QStringLiteral(
        "PERFORMER \"森山直太朗\"\nTITLE \"ｻｸﾗ（独唱）\"\nTRACK 01 AUDIO\nTITLE \"ﾅﾂﾉｵﾜﾘ\"\nTRACK 02 AUDIO\nTITLE \"夏の終わり\"\n");
    // Rarely used characters, so a detector that knew only common ones would find little to go on.
    const QString rare = QStringLiteral(
        "PERFORMER \"佚名\"\nTITLE \"魑魅魍魉\"\nTRACK 01 AUDIO\nTITLE \"魍魉\"\nTRACK 02 AUDIO\nTITLE \"饕餮\"\n");
    struct Case {
        const char *what;
        QByteArray bytes;
        // Stands for the system's encoding, passed in so that the result does not depend on the
        // machine running the test.
        QByteArray locale;
        // Excludes the byte order mark: the marked cases expect the text without it, and the mark
        // shows only in the encoding's label.
        QString text;
        QString encoding;
    };
    // The UTF-16 case adds U+FEFF itself, as the encoder writes no mark by default. "Größe" is
    // hard because its ö and ß are the bytes F6 DF in windows-1252, which GBK would read as one
    // character.
    const Case cases[] = {
        {"UTF-8", chinese.toUtf8(), "UTF-8", chinese, QStringLiteral("UTF-8")},
        {"UTF-8 with a mark", "\xef\xbb\xbf" + japanese.toUtf8(), "UTF-8", japanese, QStringLiteral("UTF-8 (BOM)")},
        {"UTF-16 with a mark", encoded("UTF-16LE", QStringLiteral("\ufeff") + chinese), "UTF-8", chinese,
         QStringLiteral("UTF-16LE (BOM)")},
        {"GBK", encoded("GBK", chinese), "UTF-8", chinese, QStringLiteral("GBK/GB18030")},
        {"GBK on a Big5 system", encoded("GBK", chinese), "Big5", chinese, QStringLiteral("GBK/GB18030")},
        {"Big5", encoded("Big5", traditional), "UTF-8", traditional, QStringLiteral("Big5")},
        {"Big5 on a GBK system", encoded("Big5", traditional), "GB18030", traditional, QStringLiteral("Big5")},
        {"Shift-JIS", encoded("Shift_JIS", japanese), "UTF-8", japanese, QStringLiteral("Shift-JIS")},
        {"Shift-JIS on a GBK system", encoded("Shift_JIS", japanese), "GB18030", japanese, QStringLiteral("Shift-JIS")},
        {"Latin on a western system", encoded("windows-1252", QStringLiteral("TITLE \"Café Olé\"\n")), "windows-1252",
         QStringLiteral("TITLE \"Café Olé\"\n"), QStringLiteral("windows-1252")},
        // A ripper set to "ANSI" on a Western system, read on any.
        {"Windows-1252 sheet", encoded("windows-1252", western), "UTF-8", western, QStringLiteral("windows-1252")},
        {"Windows-1252 title", encoded("windows-1252", QStringLiteral("TITLE \"Café Olé\"\n")), "UTF-8",
         QStringLiteral("TITLE \"Café Olé\"\n"), QStringLiteral("windows-1252")},
        {"Windows-1252 on a GBK system", encoded("windows-1252", QStringLiteral("TITLE \"Über Straße\"\n")), "GB18030",
         QStringLiteral("TITLE \"Über Straße\"\n"), QStringLiteral("windows-1252")},
        {"Latin-1", encoded("ISO-8859-1", latin), "UTF-8", latin, QStringLiteral("windows-1252")},
        {"Windows-1252 of accents side by side", encoded("windows-1252", QStringLiteral("TITLE \"Größe\"\n")), "UTF-8",
         QStringLiteral("TITLE \"Größe\"\n"), QStringLiteral("windows-1252")},
        {"Shift-JIS with half-width kana", encoded("Shift_JIS", half_width), "UTF-8", half_width,
         QStringLiteral("Shift-JIS")},
        {"Shift-JIS of half-width kana only", encoded("Shift_JIS", QStringLiteral("TITLE \"ｻｸﾗ ｻｸﾗ\"\n")), "UTF-8",
         QStringLiteral("TITLE \"ｻｸﾗ ｻｸﾗ\"\n"), QStringLiteral("Shift-JIS")},
        {"GBK of rarer characters", encoded("GBK", rare), "UTF-8", rare, QStringLiteral("GBK/GB18030")},
        {"GBK of rarer characters on a Cyrillic system", encoded("GBK", rare), "windows-1251", rare,
         QStringLiteral("GBK/GB18030")},
        {"GBK of rarer characters alone", encoded("GBK", QStringLiteral("TITLE \"魑魅魍魉\"\n")), "UTF-8",
         QStringLiteral("TITLE \"魑魅魍魉\"\n"), QStringLiteral("GBK/GB18030")},
    };
    for (const Case &c : cases) {
        try {
            const CueText got = decode_cue_bytes(c.bytes, c.locale);
            EXPECT_EQ(got.text, c.text) << c.what;
            EXPECT_EQ(got.encoding, c.encoding) << c.what;
        } catch (const Error &e) {
            // An error is recorded and the loop goes on, so one undetected encoding does not hide
            // the results of the rest.
            ADD_FAILURE() << c.what << ": " << e.message().toStdString();
        }
    }
}

TEST(CueSheet, BytesThatNoEncodingReadsFail)
{
    // Lone lead bytes before a line break fit none of the encodings.
    const QByteArray bytes("TITLE \"\x81\nx\xfe\n\xa1\"\n");
    // A line break is no second byte in GBK, Big5 or Shift-JIS, UTF-8 never holds 0xFE, and
    // windows-1252 assigns no character to 0x81, so even a single-byte reading has to be refused.
    EXPECT_THROW(decode_cue_bytes(bytes, "UTF-8"), Error);
}

// Tracks become chapters that leave nothing of the file out: the first
// takes what lies before its INDEX 01, each pregap stays with the track
// before, the last runs to the end. Pieces are "<stem>_part<NN> <title>" in
// every mode; an untitled track is named by its number alone.
TEST(CueSheet, TracksBecomeNumberedTitledPieces)
{
    // Track 1 has its INDEX 01 at 1 second, yet its chapter starts at 0. Track 2 has its INDEX 00
    // at 4 and INDEX 01 at 5, and the cut falls at 5.
    const CueSheet sheet = parse_cue_text(QStringLiteral(
        "FILE a.flac WAVE\nTRACK 01 AUDIO\nTITLE \"A/B\"\nINDEX 00 00:00:00\nINDEX 01 00:01:00\n"
        "TRACK 02 AUDIO\nINDEX 00 00:04:00\nINDEX 01 00:05:00\nTRACK 03 AUDIO\nTITLE C\nINDEX 01 00:07:00\n"));
    const std::vector<tools::Chapter> tracks = cue_tracks_as_chapters(sheet.files.front());
    ASSERT_EQ(tracks.size(), 3U);
    EXPECT_EQ(tracks[0], (tools::Chapter{0.0, 5.0, QStringLiteral("A/B"), 1}));
    EXPECT_EQ(tracks[1], (tools::Chapter{5.0, 7.0, QString(), 2}));
    EXPECT_EQ(tracks[2].start, 7.0);
    // A sheet does not tell how long the audio is, so the last end stays infinite; the length
    // reaches the plan through the window below.
    EXPECT_TRUE(std::isinf(tracks[2].end));
    EXPECT_EQ(cue_number_width(tracks), 2);
    // Two digits are the least, even for three tracks; a track numbered 120 widens the number to
    // three.
    EXPECT_EQ(cue_number_width({{0.0, 1.0, QString(), 120}}), 3);

    // Nine seconds, past the last start at 7, so the third track has something to hold.
    const TrimWindow window = compute_trim_window(9.0, 0.0, 0.0);
    for (const bool fast : {true, false}) {
        ChapterPlan plan = build_chapter_plan(fast, tracks, window, {}, false);
        // Set before any name is asked for, since chapter_piece_name gets the width only through
        // the plan.
        plan.number_width = cue_number_width(tracks);
        // The two modes number their raw pieces differently, and both must end in the same names.
        // The same raw name is passed for all three tracks, so 01, 02 and 03 can only come from
        // the tracks themselves.
        const QString numbered = fast ? QStringLiteral("Album_part00002.flac") : QStringLiteral("Album_part2.flac");
        EXPECT_EQ(chapter_piece_name(plan, 0, numbered, QStringLiteral("Album")), QStringLiteral("Album_part01 A_B.flac"));
        EXPECT_EQ(chapter_piece_name(plan, 1, numbered, QStringLiteral("Album")), QStringLiteral("Album_part02.flac"));
        EXPECT_EQ(chapter_piece_name(plan, 2, numbered, QStringLiteral("Album")), QStringLiteral("Album_part03 C.flac"));
    }
    // Chapters keep their names: the mode's number and "章节 <n>".
    const ChapterPlan chapters = build_chapter_plan(false, tracks, window);
    // This plan is built without the last two arguments and without a number width. The untitled
    // second entry now keeps the "2" of the raw name unpadded and gets a title made from its
    // number.
    EXPECT_EQ(chapter_piece_name(chapters, 1, QStringLiteral("Book_part2.m4a"), QStringLiteral("Book")),
              QStringLiteral("Book_part2 章节 2.m4a"));
}

} // namespace
