#include "support/printers.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "split/file_processor.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

enum class Mode { Fast, Normal, Precise };

// Normal mode has no flag of its own: it is what remains when both the fast and the precise flag
// are 0.
test_support::WorkerRun run_file(const QString &source, Mode mode)
{
    jobs::ParamSnapshot p;
    p.split_method = SplitMethod::Cue;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    return test_support::run_as_worker(source, p);
}

// The file is flushed and closed when `file` leaves scope, so the sheet is complete before a run
// reads it. A failed ASSERT_TRUE returns from this helper alone, which is why it must return void;
// the calling test goes on.
void write_sheet(const QString &path, const char *codec, const QString &text)
{
    QStringEncoder encoder(codec);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encoder.encode(text));
}

// An album of 9 seconds: "春天" to 3 s (the second track's pregap from
// 2.5 s stays with it), "夏：雨/风" to 5.5 s, and an untitled last track.
QString album_sheet(const QString &file_line)
{
    // Index times are minutes, seconds and frames of 1/75 s: 00:02:38 is 2 + 38/75 = 2.507 s and
    // 00:05:38 is 5.507 s. Cutting at each INDEX 01 of a 9 s file gives 3.0, 2.507 and 3.493 s,
    // which the tests round to 3.0, 2.5 and 3.5.
    return QStringLiteral("REM GENRE 民谣\r\nREM DATE 2004\r\nPERFORMER \"歌手\"\r\nTITLE \"专辑\"\r\n") + file_line
        + QStringLiteral("\r\n  TRACK 01 AUDIO\r\n    TITLE \"春天\"\r\n    INDEX 01 00:00:00\r\n"
                         "  TRACK 02 AUDIO\r\n    TITLE \"夏：雨/风\"\r\n    PERFORMER \"客人\"\r\n"
                         "    INDEX 00 00:02:38\r\n    INDEX 01 00:03:00\r\n"
                         "  TRACK 03 AUDIO\r\n    INDEX 01 00:05:38\r\n");
}

class CueSplit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        for (const char *name : {"Album.flac", "Album.mp3"})
            test_support::make_audio(media->filePath(QString::fromUtf8(name)), 9.0);
        test_support::make_audio(media->filePath(QStringLiteral("Side.flac")), 4.0);
    }
    static void TearDownTestSuite() { delete media; }

    QString copy(const char *name, const QString &as = {}) const
    {
        // Without `as` the copy keeps the name it has in the shared media folder.
        const QString target = tmp.filePath(as.isEmpty() ? QString::fromUtf8(name) : as);
        EXPECT_TRUE(QFile::copy(media->filePath(QString::fromUtf8(name)), target));
        return target;
    }
    QString out(const QString &name = {}) const
    {
        return tmp.filePath(QStringLiteral("split_output")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    void expect_pieces(const QStringList &names, const std::vector<double> &lengths, double slack,
                       const char *what) const
    {
        EXPECT_EQ(test_support::file_names(out()), names) << what;
        // The bound on both sizes keeps the index valid when fewer pieces came out than expected;
        // the name check above has then already failed.
        for (std::size_t i = 0; i < lengths.size() && i < static_cast<std::size_t>(names.size()); ++i) {
            EXPECT_NEAR(test_support::media_duration(out(names[static_cast<qsizetype>(i)])), lengths[i], slack)
                << what << ' ' << qPrintable(names[static_cast<qsizetype>(i)]);
        }
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// A source with its GBK sheet beside it: one piece per track, "<NN> <title>"
// after the stem, in every mode; the log says how the sheet was read.
TEST_F(CueSplit, EachTrackBecomesANamedPieceInEveryMode)
{
    struct Case {
        const char *source;
        Mode mode;
        const char *extension;
    };
    const Case cases[] = {
        {"Album.flac", Mode::Fast, "flac"},   {"Album.flac", Mode::Normal, "flac"},
        {"Album.flac", Mode::Precise, "m4a"}, {"Album.mp3", Mode::Fast, "mp3"},
        {"Album.mp3", Mode::Normal, "mp3"},
    };
    for (const Case &c : cases) {
        const QString source = copy(c.source);
        // The sheet is written anew for each case because its FILE line must name the audio file
        // now being cut.
        write_sheet(tmp.filePath(QStringLiteral("Album.cue")), "GBK",
                    album_sheet(QStringLiteral("FILE \"%1\" WAVE").arg(QString::fromUtf8(c.source))));
        const test_support::WorkerRun run = run_file(source, c.mode);
        ASSERT_EQ(run.failure, QString()) << c.source;
        EXPECT_TRUE(run.logs.contains(QStringLiteral("[CUE] %1：使用 Album.cue（编码 GBK/GB18030），3 条音轨")
                                          .arg(QString::fromUtf8(c.source))))
            << run.logs.join(QLatin1Char('\n')).toStdString();
        const QString ext = QLatin1Char('.') + QString::fromUtf8(c.extension);
        // The slash in the second title becomes an underscore, as a file name cannot hold it,
        // while the full-width colon stays. The third track has no title, so nothing follows its
        // number.
        expect_pieces({QStringLiteral("Album_part01 春天") + ext, QStringLiteral("Album_part02 夏：雨_风") + ext,
                       QStringLiteral("Album_part03") + ext},
                      {3.0, 2.5, 3.5}, 0.1, c.source);
        // Album.flac is used by three cases and QFile::copy does not overwrite, so the source has
        // to go as well as the pieces.
        QDir(out()).removeRecursively();
        QFile::remove(source);
    }
}

// The sheet given as the source names a file that is not there: the audio
// with the sheet's own name is cut instead, and the log says so.
TEST_F(CueSplit, SheetAsSourceFallsBackToItsOwnName)
{
    // Audio and sheet share a stem here, which is what lets the fallback find the audio.
    copy("Album.flac", QStringLiteral("专辑.flac"));
    const QString sheet = tmp.filePath(QStringLiteral("专辑.cue"));
    write_sheet(sheet, "GBK", album_sheet(QStringLiteral("FILE \"CDImage.wav\" WAVE")));
    const test_support::WorkerRun run = run_file(sheet, Mode::Normal);
    ASSERT_EQ(run.failure, QString());
    EXPECT_TRUE(run.logs.contains(QStringLiteral("[提示] CUE 文件中 FILE 指定的“CDImage.wav”不存在，改用 专辑.flac")))
        << run.logs.join(QLatin1Char('\n')).toStdString();
    expect_pieces({QStringLiteral("专辑_part01 春天.flac"), QStringLiteral("专辑_part02 夏：雨_风.flac"),
                   QStringLiteral("专辑_part03.flac")},
                  {3.0, 2.5, 3.5}, 0.1, "fallback");
}

// A sheet of one file per track, read as UTF-8 with a mark: the tracks of
// every file become one set, numbered as the sheet numbers them.
TEST_F(CueSplit, MultiFileSheetCutsEachFile)
{
    copy("Album.flac", QStringLiteral("a.flac"));
    copy("Side.flac", QStringLiteral("b.flac"));
    const QString sheet = tmp.filePath(QStringLiteral("Two.cue"));
    // The encoder adds no byte order mark by default, so the text itself starts with U+FEFF; the
    // log line below expects that mark to be recognised.
    write_sheet(sheet, "UTF-8",
                QStringLiteral("\ufeffFILE \"a.flac\" WAVE\n TRACK 01 AUDIO\n  TITLE \"一\"\n  INDEX 01 00:00:00\n"
                               " TRACK 02 AUDIO\n  TITLE \"二\"\n  INDEX 01 00:04:00\n"
                               "FILE \"b.flac\" WAVE\n TRACK 03 AUDIO\n  TITLE \"三\"\n  INDEX 01 00:00:00\n"));
    for (const Mode mode : {Mode::Fast, Mode::Normal}) {
        const test_support::WorkerRun run = run_file(sheet, mode);
        ASSERT_EQ(run.failure, QString());
        EXPECT_TRUE(run.logs.contains(QStringLiteral("[CUE] Two.cue：使用 Two.cue（编码 UTF-8 (BOM)），3 条音轨")))
            << run.logs.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(run.outcome.pieces, 3);
        // The 9 s a.flac is cut at 4 s into 4 and 5 s, and the 4 s b.flac is one whole track.
        // Numbering runs on across the files, and the stem comes from the sheet.
        expect_pieces({QStringLiteral("Two_part01 一.flac"), QStringLiteral("Two_part02 二.flac"),
                       QStringLiteral("Two_part03 三.flac")},
                      {4.0, 5.0, 4.0}, 0.1, "multi-file");
        QDir(out()).removeRecursively();
    }
}

// A sheet whose times do not fit its audio fails the file before anything
// is cut, in every mode, with a line that says where: times that go back,
// two tracks at one time, tracks that start past the end of their file
// (in a sheet of several files, nothing of the first is cut either).
TEST_F(CueSplit, SheetsThatDoNotFitTheAudioFailBeforeAnyCut)
{
    copy("Album.flac");
    copy("Album.flac", QStringLiteral("a.flac"));
    copy("Side.flac", QStringLiteral("b.flac"));
    const auto tracks = [](std::initializer_list<const char *> starts) {
        QString text;
        int number = 0;
        for (const char *start : starts)
            text += QStringLiteral("TRACK %1 AUDIO\nINDEX 01 %2\n").arg(++number, 2, 10, QLatin1Char('0')).arg(QString::fromLatin1(start));
        return text;
    };
    struct Case {
        const char *what;
        QString sheet;
        QString says;
    };
    const QString album = QStringLiteral("FILE \"Album.flac\" WAVE\n");
    const Case cases[] = {
        {"backwards", album + tracks({"00:00:00", "00:04:00", "00:02:00", "00:06:00"}),
         QStringLiteral("CUE 文件第 7 行有误：音轨 3 的 INDEX 01（00:02:00）早于音轨 2 的（00:04:00）")},
        {"zero length", album + tracks({"00:00:00", "00:03:00", "00:03:00", "00:06:00"}),
         QStringLiteral("CUE 文件第 7 行有误：音轨 3 的 INDEX 01（00:03:00）与音轨 2 的相同，音轨 2 的长度为零")},
        {"past the end", album + tracks({"00:00:00", "00:03:00", "00:06:00", "00:10:00", "00:12:00"}),
         QStringLiteral("CUE 文件与音频不符：第 9 行的音轨 4 从 10.00 秒开始，而 Album.flac 只有 9.00 秒")},
        {"past the end of the second file",
         QStringLiteral("FILE \"a.flac\" WAVE\n") + tracks({"00:00:00", "00:04:00"})
             + QStringLiteral("FILE \"b.flac\" WAVE\nTRACK 03 AUDIO\nINDEX 01 00:00:00\nTRACK 04 AUDIO\nINDEX 01 00:05:00\n"),
         QStringLiteral("CUE 文件与音频不符：第 10 行的音轨 4 从 5.00 秒开始，而 b.flac 只有 4.00 秒")},
    };
    for (const Case &c : cases) {
        const QString sheet = tmp.filePath(QStringLiteral("Disc.cue"));
        write_sheet(sheet, "UTF-8", c.sheet);
        for (const Mode mode : {Mode::Fast, Mode::Normal}) {
            const test_support::WorkerRun run = run_file(sheet, mode);
            EXPECT_EQ(run.failure, c.says) << c.what;
            EXPECT_EQ(test_support::file_names(out()), QStringList()) << c.what;
            QDir(out()).removeRecursively();
        }
    }
}

// A sheet a ripper wrote in "ANSI" on a Western system is read as such
// whatever the system: its titles name the pieces.
TEST_F(CueSplit, WesternSheetNamesItsPieces)
{
    const QString source = copy("Side.flac");
    write_sheet(tmp.filePath(QStringLiteral("Side.cue")), "windows-1252",
                QStringLiteral("PERFORMER \"Die Ärzte\"\r\nFILE \"Side.flac\" WAVE\r\n  TRACK 01 AUDIO\r\n"
                               "    TITLE \"Café Olé\"\r\n    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n"
                               "    TITLE \"Über Straße\"\r\n    INDEX 01 00:02:00\r\n"));
    const test_support::WorkerRun run = run_file(source, Mode::Normal);
    ASSERT_EQ(run.failure, QString());
    EXPECT_TRUE(run.logs.contains(QStringLiteral("[CUE] Side.flac：使用 Side.cue（编码 windows-1252），2 条音轨")))
        << run.logs.join(QLatin1Char('\n')).toStdString();
    expect_pieces({QStringLiteral("Side_part01 Café Olé.flac"), QStringLiteral("Side_part02 Über Straße.flac")},
                  {2.0, 2.0}, 0.1, "western");
}

// An unquoted FILE name with spaces names that file.
TEST_F(CueSplit, UnquotedFileNameWithSpacesIsFound)
{
    copy("Album.flac", QStringLiteral("with space.flac"));
    const QString sheet = tmp.filePath(QStringLiteral("Disc.cue"));
    write_sheet(sheet, "UTF-8", album_sheet(QStringLiteral("FILE with space.flac WAVE")));
    const test_support::WorkerRun run = run_file(sheet, Mode::Normal);
    ASSERT_EQ(run.failure, QString());
    EXPECT_EQ(run.logs.filter(QStringLiteral("[提示]")), QStringList());
    expect_pieces({QStringLiteral("Disc_part01 春天.flac"), QStringLiteral("Disc_part02 夏：雨_风.flac"),
                   QStringLiteral("Disc_part03.flac")},
                  {3.0, 2.5, 3.5}, 0.1, "spaces");
}

// No sheet, or one that no encoding reads: the file fails with a clear line.
TEST_F(CueSplit, SourcesWithoutAReadableSheetFail)
{
    const QString source = copy("Side.flac");
    // No sheet has been written yet, so this run covers the missing one; the next run has a sheet
    // beside the same source.
    EXPECT_TRUE(run_file(source, Mode::Normal).failure.contains(QStringLiteral("没有找到本文件的 CUE 文件")));
    QFile sheet(tmp.filePath(QStringLiteral("Side.cue")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    // Byte 0x81 cannot start a UTF-8 character, and in GBK or GB18030 it needs a second byte that
    // a line feed cannot be. Byte 0xFE before the quote fails in the same way.
    sheet.write("FILE \"Side.flac\" WAVE\nTRACK 01 AUDIO\nTITLE \"\x81\n\xfe\"\nINDEX 01 00:00:00\n");
    // Closing flushes the bytes to disk before the run opens the sheet.
    sheet.close();
    EXPECT_TRUE(run_file(source, Mode::Normal).failure.contains(QStringLiteral("无法识别 CUE 文件的编码")));
    EXPECT_FALSE(QFileInfo::exists(out(QStringLiteral("Side_part01.flac"))));
}

} // namespace
