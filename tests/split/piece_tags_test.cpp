/*
 * Splits small generated books and reads the tags of the pieces back with ffprobe, to check which
 * title, track, artist and album each way of splitting gives them. The fixture encodes the books
 * and builds parameters; a test copies a book, runs the worker on it, collects the pieces in order
 * and compares their tags with the source's, the chapters' or the cue sheet's. Packet hashes show
 * that tagging leaves the media itself alone. The failing re-tag run is tested apart from the
 * fixture, with fake tools in place of ffmpeg and ffprobe.
 */
#include "support/chapter_media.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/printers.h"
#include "support/worker_run.h"
#include "split/file_processor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

enum class Mode { Fast, Normal, Precise };

// Also used in the names of the parameterized tests, where GoogleTest accepts only letters, digits
// and underscores.
const char *mode_name(Mode mode)
{
    return mode == Mode::Fast ? "fast" : mode == Mode::Normal ? "normal" : "precise";
}

// Waits without a time limit and returns the standard output. A non-zero exit code fails the test
// with the tool's error text but does not stop it, so the caller goes on with whatever was
// printed.
QByteArray tool_output(const QStringList &args, const QString &tool = QStringLiteral("ffmpeg"))
{
    QProcess process;
    process.start(tool, args);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(args.join(u' ')) << process.readAllStandardError().constData();
    return process.readAllStandardOutput();
}

// A tone (with a testsrc video for mkv and mp4) of 9 seconds whose own
// tags name the whole book.
void make_book(const QString &path)
{
    const QString extension = QFileInfo(path).suffix();
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-nostdin"), QStringLiteral("-y")};
    // Of the extensions used here only mkv gets a picture; the others hold the tone alone.
    const bool video = extension == QStringLiteral("mkv");
    if (video) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=duration=9:size=160x120:rate=25");
    }
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=9");
    // At 25 frames a second, a group of at most 25 frames puts a key frame at least once a second,
    // so a split that copies the video finds one near the cuts at 3 and 6 seconds.
    if (video)
        args << QStringLiteral("-c:v") << QStringLiteral("libx264") << QStringLiteral("-g") << QStringLiteral("25");
    // An extension missing from this map would give an empty codec name, so a new format needs an
    // entry.
    const QMap<QString, QString> codecs = {
        {QStringLiteral("mp3"), QStringLiteral("libmp3lame")}, {QStringLiteral("m4a"), QStringLiteral("aac")},
        {QStringLiteral("flac"), QStringLiteral("flac")},      {QStringLiteral("ogg"), QStringLiteral("libvorbis")},
        {QStringLiteral("mkv"), QStringLiteral("aac")},
    };
    // Both tags are chosen to be told apart later: the title Book should give way to a piece's
    // own, while the artist Auth should stay unless a cue sheet names another.
    args << QStringLiteral("-c:a") << codecs.value(extension) << QStringLiteral("-metadata")
         << QStringLiteral("title=Book") << QStringLiteral("-metadata") << QStringLiteral("artist=Auth") << path;
    tool_output(args);
}

// A file's tags as a player reads them: the container's, and those of its
// streams (where Ogg keeps them) where the container has none; keys in
// lower case.
QMap<QString, QString> tags_of(const QString &path)
{
    const QJsonObject probe =
        QJsonDocument::fromJson(tool_output({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                             QStringLiteral("format_tags:stream_tags"), QStringLiteral("-of"),
                                             QStringLiteral("json"), path},
                                            QStringLiteral("ffprobe")))
            .object();
    // The container's tags go in first and a stream's tag is added only where its key is still
    // free, so a stream can't override the container. Lower case makes TITLE and title the same
    // key.
    QMap<QString, QString> tags;
    const QJsonObject format = probe.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    for (auto it = format.begin(); it != format.end(); ++it)
        tags.insert(it.key().toLower(), it.value().toString());
    for (const QJsonValue &stream : probe.value(QStringLiteral("streams")).toArray()) {
        const QJsonObject own = stream.toObject().value(QStringLiteral("tags")).toObject();
        for (auto it = own.begin(); it != own.end(); ++it) {
            if (!tags.contains(it.key().toLower()))
                tags.insert(it.key().toLower(), it.value().toString());
        }
    }
    return tags;
}

// Every packet's stream, times, size and content hash: what a copy keeps.
QStringList packets_of(const QString &path)
{
    QStringList packets;
    // With -c copy the framemd5 muxer hashes the packets as they are stored, without decoding, so
    // equal lists mean equal media data even where the files differ in their tags.
    const QString text = QString::fromUtf8(tool_output({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"),
                                                        path, QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"),
                                                        QStringLiteral("copy"), QStringLiteral("-f"),
                                                        QStringLiteral("framemd5"), QStringLiteral("-")}));
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Lines starting with # are the header, which describes the streams and not the packets.
        // Fields 0 to 5 are stream, dts, pts, duration, size and hash; what may follow them is cut
        // off.
        if (!line.startsWith(QLatin1Char('#')))
            packets << line.section(QLatin1Char(','), 0, 5);
    }
    return packets;
}

class PieceTags : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Runs once for PieceTags and again for EveryFormatAndMode, which inherits both this
        // function and the one pointer. The suites run one after the other, so each makes its own
        // folder and deletes it before the next overwrites the pointer.
        media = new QTemporaryDir;
        for (const char *name : {"Book.mp3", "Book.m4a", "Book.flac", "Book.ogg", "Book.mkv"})
            make_book(media->filePath(QString::fromUtf8(name)));
    }
    static void TearDownTestSuite() { delete media; }

    // QFile::copy refuses to replace an existing file, so a test that needs the same book twice
    // must remove the first copy before it calls this again.
    QString copy(const QString &name) const
    {
        const QString to = tmp.filePath(name);
        EXPECT_TRUE(QFile::copy(media->filePath(name), to));
        return to;
    }

    // The tag option is left at its default, under which these tests expect tags to be written.
    // Normal mode is both mode flags at 0.
    static jobs::ParamSnapshot params(Mode mode, SplitMethod method)
    {
        jobs::ParamSnapshot p;
        p.split_method = method;
        p.parts_entry = QStringLiteral("3");
        p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
        p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
        return p;
    }

    // The pieces a run wrote, in their order.
    QStringList pieces(const QString &folder) const
    {
        QStringList names = test_support::file_names(folder);
        // Sorting by name puts piece i + 1 at index i as long as the numbers have equal width,
        // which holds for the three pieces made here.
        names.sort();
        QStringList paths;
        for (const QString &name : names)
            paths << QDir(folder).filePath(name);
        return paths;
    }

    static inline QTemporaryDir *media = nullptr;
    // New for each test, unlike the shared books, so one test's output can't be counted by
    // another.
    QTemporaryDir tmp;
};

struct FormatCase {
    const char *source;
    Mode mode;
};

// Adds the parameter to the fixture, so each format and mode pair is a test of its own with its
// own folder.
class EveryFormatAndMode : public PieceTags, public ::testing::WithParamInterface<FormatCase> {};

// Equal parts: each piece is "n/3" and carries its own name as its title;
// the source's artist stays.
TEST_P(EveryFormatAndMode, PiecesCarryTheirNumberAndName)
{
    const FormatCase &c = GetParam();
    const QString source = copy(QString::fromUtf8(c.source));
    const test_support::WorkerRun run = test_support::run_as_worker(source, params(c.mode, SplitMethod::EqualParts));
    // Stops here on a failed run and shows its log, since the checks below would only report
    // missing pieces.
    ASSERT_EQ(run.failure, QString()) << qPrintable(run.logs.join(u'\n'));
    const QStringList written = pieces(tmp.filePath(QStringLiteral("split_output")));
    ASSERT_EQ(written.size(), 3);
    for (qsizetype i = 0; i < written.size(); ++i) {
        SCOPED_TRACE(qPrintable(written[i]));
        const QMap<QString, QString> tags = tags_of(written[i]);
        EXPECT_EQ(tags.value(QStringLiteral("track")), QStringLiteral("%1/3").arg(i + 1));
        // completeBaseName drops only the last suffix, so a dot elsewhere in the name would stay
        // in the expected title.
        EXPECT_EQ(tags.value(QStringLiteral("title")), QFileInfo(written[i]).completeBaseName());
        EXPECT_EQ(tags.value(QStringLiteral("artist")), QStringLiteral("Auth"));
        if (written[i].endsWith(QStringLiteral(".mp3"))) {
            // ID3v2 frames, as players read them.
            const QByteArray bytes = test_support::file_bytes(written[i]);
            // ffprobe alone would not tell which kind of tag it read. The raw bytes show an ID3v2
            // header at the very start, with the frames for track (TRCK) and title (TIT2).
            EXPECT_TRUE(bytes.startsWith("ID3") && bytes.contains("TRCK") && bytes.contains("TIT2"));
        }
    }
    // Tagging must leave no temporary copies beside the finished pieces.
    EXPECT_EQ(test_support::temporary_files(tmp.filePath(QStringLiteral("split_output"))), QStringList());
}

std::string format_case_name(const ::testing::TestParamInfo<FormatCase> &info)
{
    // Built from the suffix because the dot in the file name is not allowed in a test name:
    // Book.mp3 in fast mode becomes mp3_fast.
    return QFileInfo(QString::fromUtf8(info.param.source)).suffix().toStdString() + "_" + mode_name(info.param.mode);
}

INSTANTIATE_TEST_SUITE_P(Pieces, EveryFormatAndMode,
                         ::testing::Values(FormatCase{"Book.mp3", Mode::Fast}, FormatCase{"Book.mp3", Mode::Normal},
                                           FormatCase{"Book.mp3", Mode::Precise}, FormatCase{"Book.m4a", Mode::Fast},
                                           FormatCase{"Book.m4a", Mode::Normal}, FormatCase{"Book.flac", Mode::Fast},
                                           FormatCase{"Book.flac", Mode::Normal}, FormatCase{"Book.ogg", Mode::Fast},
                                           FormatCase{"Book.ogg", Mode::Normal}, FormatCase{"Book.mkv", Mode::Fast},
                                           FormatCase{"Book.mkv", Mode::Normal}, FormatCase{"Book.mkv", Mode::Precise}),
                         format_case_name);

// Fast mode's re-tag run copies each piece whole: with tags off, the same
// pieces, packet for packet, with the source's tags as before.
TEST_F(PieceTags, TagsOffGiveTheSamePiecesWithTheSourcesTags)
{
    for (const char *name : {"Book.mp3", "Book.m4a", "Book.mkv"}) {
        SCOPED_TRACE(name);
        const QString source = copy(QString::fromUtf8(name));
        jobs::ParamSnapshot on = params(Mode::Fast, SplitMethod::EqualParts);
        on.out_entry = tmp.filePath(QStringLiteral("on"));
        // Copied from the other set, so the two runs differ only in their output folder and the
        // tag option. Separate folders keep both sets on disk for the comparison.
        jobs::ParamSnapshot off = on;
        off.out_entry = tmp.filePath(QStringLiteral("off"));
        off.piece_tags_var = 0;
        ASSERT_EQ(test_support::run_as_worker(source, on).failure, QString());
        ASSERT_EQ(test_support::run_as_worker(source, off).failure, QString());
        const QStringList tagged = pieces(tmp.filePath(QStringLiteral("on/split_output")));
        const QStringList untagged = pieces(tmp.filePath(QStringLiteral("off/split_output")));
        ASSERT_EQ(tagged.size(), 3);
        ASSERT_EQ(untagged.size(), 3);
        for (qsizetype i = 0; i < tagged.size(); ++i) {
            EXPECT_EQ(QFileInfo(tagged[i]).fileName(), QFileInfo(untagged[i]).fileName());
            EXPECT_EQ(packets_of(tagged[i]), packets_of(untagged[i])) << qPrintable(tagged[i]);
            const QMap<QString, QString> before = tags_of(untagged[i]);
            EXPECT_EQ(before.value(QStringLiteral("title")), QStringLiteral("Book"));
            EXPECT_FALSE(before.contains(QStringLiteral("track")));
        }
        // The folders are used again for the next format, and pieces() takes in everything it is
        // given, so leftovers could spoil the count of three.
        QDir(tmp.filePath(QStringLiteral("on"))).removeRecursively();
        QDir(tmp.filePath(QStringLiteral("off"))).removeRecursively();
        QFile::remove(source);
    }
}

// A chapter's piece is titled by its chapter, not by the book; an untitled
// chapter's by the piece's name.
TEST_F(PieceTags, ChapterPiecesCarryTheChaptersTitle)
{
    const QString plain = tmp.filePath(QStringLiteral("plain.m4a"));
    test_support::make_chaptered(plain, 9.0, test_support::sample_chapters());
    const QString source = tmp.filePath(QStringLiteral("Book.m4a"));
    // A second pass gives the chaptered file a title of its own while copying the streams; ffmpeg
    // carries the chapters over by default. Without that title the test could not show that a
    // chapter's title wins over the book's.
    tool_output({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), plain, QStringLiteral("-c"),
                 QStringLiteral("copy"), QStringLiteral("-metadata"), QStringLiteral("title=Book"), source});
    QFile::remove(plain);
    for (const Mode mode : {Mode::Fast, Mode::Normal, Mode::Precise}) {
        SCOPED_TRACE(mode_name(mode));
        const test_support::WorkerRun run = test_support::run_as_worker(source, params(mode, SplitMethod::Chapters));
        ASSERT_EQ(run.failure, QString()) << qPrintable(run.logs.join(u'\n'));
        QStringList written;
        // The run's own list gives the pieces in order without relying on how their names sort.
        for (const QString &name : run.outcome.written)
            written << tmp.filePath(QStringLiteral("split_output/") + name);
        ASSERT_EQ(written.size(), 3);
        // The first title holds a slash and a colon, which the tag must keep although a file name
        // can't hold the slash. The second chapter has no title, so the piece's name is expected.
        const QStringList titles = {QStringLiteral("One/Two: 中文"), QFileInfo(written[1]).completeBaseName(),
                                    QStringLiteral("Chapter Three")};
        for (qsizetype i = 0; i < written.size(); ++i) {
            const QMap<QString, QString> tags = tags_of(written[i]);
            EXPECT_EQ(tags.value(QStringLiteral("title")), titles[i]) << qPrintable(written[i]);
            EXPECT_EQ(tags.value(QStringLiteral("track")), QStringLiteral("%1/3").arg(i + 1));
        }
        QDir(tmp.filePath(QStringLiteral("split_output"))).removeRecursively();
    }
}

// A cue sheet's tracks carry its album, each track's performer (else the
// album's), its date and genre, and the track's number of the sheet's.
TEST_F(PieceTags, CueTracksCarryTheSheetsAlbumAndPerformers)
{
    // Track 2 alone names a performer and track 3 has no title, which covers both fallbacks. Index
    // times are minutes, seconds and frames at 75 a second, so 00:05:38 is 5 + 38/75, about 5.507
    // seconds. The %1 becomes the book's extension, so that FILE names the copy in use.
    const QString sheet_text = QStringLiteral(
        "REM GENRE 民谣\r\nREM DATE 2004\r\nPERFORMER \"歌手\"\r\nTITLE \"专辑\"\r\nFILE \"Book.%1\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"春天\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"夏：雨/风\"\r\n    PERFORMER \"客人\"\r\n    INDEX 01 00:03:00\r\n"
        "  TRACK 03 AUDIO\r\n    INDEX 01 00:05:38\r\n");
    const struct {
        const char *extension;
        Mode mode;
    } cases[] = {{"mp3", Mode::Fast}, {"mp3", Mode::Normal}, {"flac", Mode::Fast}, {"m4a", Mode::Precise}};
    for (const auto &c : cases) {
        const QString extension = QString::fromUtf8(c.extension);
        SCOPED_TRACE(qPrintable(extension + QLatin1Char(' ') + QString::fromUtf8(mode_name(c.mode))));
        const QString source = copy(QStringLiteral("Book.") + extension);
        // No parameter names the sheet; it only lies beside the source with the same base name.
        QFile sheet(tmp.filePath(QStringLiteral("Book.cue")));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        sheet.write(sheet_text.arg(extension).toUtf8());
        // Closing writes out the buffered text before the worker reads the sheet.
        sheet.close();
        const test_support::WorkerRun run = test_support::run_as_worker(source, params(c.mode, SplitMethod::Cue));
        ASSERT_EQ(run.failure, QString()) << qPrintable(run.logs.join(u'\n'));
        QStringList written;
        for (const QString &name : run.outcome.written)
            written << tmp.filePath(QStringLiteral("split_output/") + name);
        ASSERT_EQ(written.size(), 3);
        const QStringList titles = {QStringLiteral("春天"), QStringLiteral("夏：雨/风"),
                                    QFileInfo(written[2]).completeBaseName()};
        // The source's own artist, Auth, must not appear: the sheet's performer replaces it even
        // where the track names none.
        const QStringList artists = {QStringLiteral("歌手"), QStringLiteral("客人"), QStringLiteral("歌手")};
        for (qsizetype i = 0; i < written.size(); ++i) {
            SCOPED_TRACE(qPrintable(written[i]));
            const QMap<QString, QString> tags = tags_of(written[i]);
            EXPECT_EQ(tags.value(QStringLiteral("track")), QStringLiteral("%1/3").arg(i + 1));
            EXPECT_EQ(tags.value(QStringLiteral("title")), titles[i]);
            EXPECT_EQ(tags.value(QStringLiteral("album")), QStringLiteral("专辑"));
            EXPECT_EQ(tags.value(QStringLiteral("artist")), artists[i]);
            EXPECT_EQ(tags.value(QStringLiteral("date")), QStringLiteral("2004"));
            EXPECT_EQ(tags.value(QStringLiteral("genre")), QStringLiteral("民谣"));
        }
        QDir(tmp.filePath(QStringLiteral("split_output"))).removeRecursively();
        // Needed because mp3 comes up twice in the cases, and copy() can't write over the first
        // one.
        QFile::remove(source);
    }
}

// A re-tag run that fails, or ends well with copies that hold nothing,
// leaves the pieces the segment run wrote as they were, and fails the file
// with them kept. Only a stand-in ffmpeg fails the re-tag run alone.
TEST(PieceTagsFailure, AFailedRetagKeepsThePiecesAndSaysSo)
{
    const struct {
        const char *name;
        // Settings for the fake ffmpeg. The -copyts argument marks the re-tag run, so the first
        // case fails that call and lets the segment run before it pass; the count at the end
        // relies on the same mark.
        std::vector<std::pair<const char *, QByteArray>> answers;
        QString words;
    } cases[] = {
        {"the run fails",
         {{"FAIL_IF_ARG", "-copyts"}, {"FAIL_EXIT", "1"}, {"FAIL_STDERR", "No space left on device\n"}},
         QStringLiteral("No space left on device")},
        {"its copies hold nothing", {{"MUXED_PACKETS", "0"}},
         QStringLiteral("片段“Talk_part00001.mp3”的标签副本没有写入任何内容")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        test_support::FakeTools fake;
        QTemporaryDir tmp;
        const QString source = test_support::touch_file(tmp.filePath(QStringLiteral("Talk.mp3")));
        // The probe reports only a duration of 9 seconds, which is enough to plan three equal
        // parts.
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"9"}})");
        for (const auto &[key, value] : c.answers)
            fake.answer("FFMPEG", key, value);
        jobs::ParamSnapshot p;
        p.parts_entry = QStringLiteral("3");
        const test_support::WorkerRun run = test_support::run_as_worker(source, p);
        EXPECT_TRUE(run.failure.contains(QStringLiteral("为片段写入标签失败，片段保持原样：")))
            << qPrintable(run.failure);
        EXPECT_TRUE(run.failure.contains(c.words)) << qPrintable(run.failure);
        EXPECT_TRUE(run.failure.contains(QStringLiteral("已保留 3 个完整片段"))) << qPrintable(run.failure);
        const QString folder = tmp.filePath(QStringLiteral("split_output"));
        QStringList names = test_support::file_names(folder);
        // Only the pieces matter here, so other files in the folder are left out of the
        // comparison.
        names.removeIf([](const QString &name) { return !name.endsWith(QStringLiteral(".mp3")); });
        EXPECT_EQ(names, (QStringList{QStringLiteral("Talk_part00001.mp3"), QStringLiteral("Talk_part00002.mp3"),
                                      QStringLiteral("Talk_part00003.mp3")}));
        // Unchanged bytes show that no failed or empty copy took the place of a piece.
        for (const QString &name : names)
            EXPECT_EQ(test_support::file_bytes(QDir(folder).filePath(name)), QByteArray("media")) << qPrintable(name);
        EXPECT_EQ(test_support::temporary_files(folder), QStringList());
        // A single call with -copyts shows that the re-tag run was not repeated after it failed,
        // although three pieces were waiting for tags.
        qsizetype retags = 0;
        for (const QStringList &call : fake.calls())
            retags += call.contains(QStringLiteral("-copyts")) ? 1 : 0;
        EXPECT_EQ(retags, 1);
    }
}

} // namespace
