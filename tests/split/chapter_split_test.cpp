#include "support/printers.h"
#include "support/chapter_media.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "split/file_processor.h"
#include "tools/command_lines.h"
#include "tools/tool_runs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

enum class Mode { Fast, Normal, Precise };

// Runs one file as a worker would; the failure's message, or empty.
QString run_file(const QString &source, Mode mode, QStringList *logs = nullptr,
                 const QString &head = QStringLiteral("0"), const QString &name_pattern = {})
{
    jobs::ParamSnapshot p;
    p.name_pattern_entry = name_pattern;
    p.split_method = SplitMethod::Chapters;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    p.trim_head_entry = head;
    const test_support::WorkerRun run = test_support::run_as_worker(source, p);
    if (logs)
        *logs = run.logs;
    return run.failure;
}

class ChapterSplit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        for (const char *name : {"Book.m4a", "Film.mkv", "Film.mp4"}) {
            test_support::make_chaptered(media->filePath(QString::fromUtf8(name)), 9.0,
                                         test_support::sample_chapters());
        }
        test_support::make_audio(media->filePath(QStringLiteral("Plain.mp3")), 4.0);
    }
    static void TearDownTestSuite() { delete media; }

    QString copy(const char *name) const
    {
        const QString target = tmp.filePath(QString::fromUtf8(name));
        QFile::copy(media->filePath(QString::fromUtf8(name)), target);
        return target;
    }
    QString out(const QString &name = {}) const
    {
        return tmp.filePath(QStringLiteral("split_output")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// Each chapter becomes a piece named after it, in every mode: the title
// with "/" and ":" made safe, the empty one named by its number.
TEST_F(ChapterSplit, EachChapterBecomesANamedPieceInEveryMode)
{
    struct Case {
        const char *source;
        Mode mode;
        const char *first;  // "<stem>_part<number>" of the first piece
        const char *second;
        const char *third;
        const char *extension;
        double slack; // how far a piece may be from its chapter's length
    };
    // Fast mode cuts video at keyframes (one a second): the chapter at 5.5
    // begins at 6; a normal-mode copy of video begins at the keyframe
    // before its start.
    const Case cases[] = {
        {"Book.m4a", Mode::Fast, "Book_part00001", "Book_part00002", "Book_part00003", "m4a", 0.1},
        {"Book.m4a", Mode::Normal, "Book_part1", "Book_part2", "Book_part3", "m4a", 0.1},
        {"Book.m4a", Mode::Precise, "Book_part1", "Book_part2", "Book_part3", "m4a", 0.1},
        {"Film.mkv", Mode::Fast, "Film_part00001", "Film_part00002", "Film_part00003", "mkv", 0.6},
        {"Film.mkv", Mode::Normal, "Film_part1", "Film_part2", "Film_part3", "mkv", 1.2},
        {"Film.mkv", Mode::Precise, "Film_part1", "Film_part2", "Film_part3", "mp4", 0.1},
        {"Film.mp4", Mode::Fast, "Film_part00001", "Film_part00002", "Film_part00003", "mp4", 0.6},
        {"Film.mp4", Mode::Normal, "Film_part1", "Film_part2", "Film_part3", "mp4", 1.2},
        {"Film.mp4", Mode::Precise, "Film_part1", "Film_part2", "Film_part3", "mp4", 0.1},
    };
    const double lengths[] = {3.0, 2.5, 3.5};
    for (const Case &c : cases) {
        const QString source = copy(c.source);
        QStringList logs;
        ASSERT_EQ(run_file(source, c.mode, &logs), QString()) << c.source;
        const QString ext = QLatin1Char('.') + QString::fromUtf8(c.extension);
        QStringList expected = {
            QString::fromUtf8(c.first) + QStringLiteral(" One_Two_ 中文") + ext,
            QString::fromUtf8(c.second) + QStringLiteral(" 章节 2") + ext,
            QString::fromUtf8(c.third) + QStringLiteral(" Chapter Three") + ext,
        };
        EXPECT_EQ(test_support::file_names(out()), expected) << c.source << ' ' << static_cast<int>(c.mode);
        for (int i = 0; i < 3 && i < expected.size(); ++i) {
            EXPECT_NEAR(test_support::media_duration(out(expected[i])), lengths[i], c.slack)
                << qPrintable(expected[i]);
        }
        QDir(out()).removeRecursively();
        QFile::remove(source);
    }
}

// A name pattern's {title} is the chapter's title, in every mode; fast
// mode's pieces get their names from what the muxer wrote.
TEST_F(ChapterSplit, APatternNamesEachPieceWithItsChapterTitle)
{
    for (const Mode mode : {Mode::Fast, Mode::Normal, Mode::Precise}) {
        const QString source = copy("Book.m4a");
        ASSERT_EQ(run_file(source, mode, nullptr, QStringLiteral("0"), QStringLiteral("{n:02} - {title}")),
                  QString());
        EXPECT_EQ(test_support::file_names(out()),
                  (QStringList{QStringLiteral("01 - One_Two_ 中文.m4a"), QStringLiteral("02 - 章节 2.m4a"),
                               QStringLiteral("03 - Chapter Three.m4a")}))
            << static_cast<int>(mode);
        QDir(out()).removeRecursively();
        QFile::remove(source);
    }
}

// The MP4 muxer writes a copied source's chapter list as a track of its
// own; with the whole list, a piece claimed the book's length.
TEST_F(ChapterSplit, CopiedMp4PiecesClaimTheirOwnLength)
{
    const QString source = copy("Film.mp4");
    ASSERT_TRUE(QDir().mkpath(out()));
    const struct {
        double start, end;
    } spans[] = {{0.0, 3.0}, {3.0, 5.5}};
    for (const auto &span : spans) {
        const QString piece = out(QStringLiteral("piece%1.mp4").arg(span.start));
        tools::run_ffmpeg_cut(tools::real_runner(), source, piece, span.start, span.end);
        // A copy of video begins at the keyframe before its start.
        EXPECT_NEAR(test_support::media_duration(piece), span.end - span.start, 1.2) << span.start;
    }
}

// Two chapter starts before the same keyframe: the segment muxer still
// opens one piece per start, each at the next keyframe (4 and 5 here). The
// piece that begins at 4 holds chapter C, not B, and is named so.
TEST_F(ChapterSplit, FastVideoNamesEachPieceAfterTheChapterItsContentStartsIn)
{
    const QString source = tmp.filePath(QStringLiteral("Close.mkv"));
    test_support::make_chaptered(source, 9.0,
                                 {{0.0, 3.2, QStringLiteral("A")},
                                  {3.2, 3.5, QStringLiteral("B")},
                                  {3.5, 9.0, QStringLiteral("C")}});
    ASSERT_EQ(run_file(source, Mode::Fast), QString());
    const QStringList expected = {QStringLiteral("Close_part00001 A.mkv"), QStringLiteral("Close_part00002 C.mkv"),
                                  QStringLiteral("Close_part00003 C.mkv")};
    ASSERT_EQ(test_support::file_names(out()), expected);
    EXPECT_NEAR(test_support::media_duration(out(expected[1])), 1.0, 0.1);
}

TEST_F(ChapterSplit, TheTrimWindowBoundsTheChapters)
{
    const QString source = copy("Book.m4a");
    ASSERT_EQ(run_file(source, Mode::Normal, nullptr, QStringLiteral("4")), QString());
    const QStringList expected = {QStringLiteral("Book_part1 章节 2.m4a"),
                                  QStringLiteral("Book_part2 Chapter Three.m4a")};
    EXPECT_EQ(test_support::file_names(out()), expected);
    EXPECT_NEAR(test_support::media_duration(out(expected[0])), 1.5, 0.1);
}

TEST_F(ChapterSplit, AFileWithoutChaptersFailsWithAClearMessage)
{
    const QString source = copy("Plain.mp3");
    for (const Mode mode : {Mode::Fast, Mode::Normal}) {
        EXPECT_EQ(run_file(source, mode), QStringLiteral("文件中没有章节，无法按章节分割"));
        EXPECT_EQ(test_support::file_names(out()), QStringList());
    }
}

// A rerun at chapters replaces an earlier set of plain pieces, and a later
// plain run replaces the titled ones.
TEST_F(ChapterSplit, TitledAndPlainSetsReplaceEachOther)
{
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data/home"))));
    const QString source = copy("Book.m4a");
    // Another source's piece ("Book_part1 x.mp3") is no piece of "Book".
    test_support::touch_file(out(QStringLiteral("Book_part1 x_part1.m4a")));
    jobs::ParamSnapshot p;
    p.fast_mode_var = 0;
    p.parts_entry = QStringLiteral("7");
    test_support::run_as_worker(source, p);
    ASSERT_TRUE(QFile::exists(out(QStringLiteral("Book_part7.m4a"))));
    ASSERT_EQ(run_file(source, Mode::Normal), QString());
    EXPECT_EQ(test_support::file_names(out()).size(), 4);
    EXPECT_FALSE(QFile::exists(out(QStringLiteral("Book_part7.m4a"))));

    p.parts_entry = QStringLiteral("2");
    test_support::run_as_worker(source, p);
    EXPECT_EQ(test_support::file_names(out()),
              (QStringList{QStringLiteral("Book_part1 x_part1.m4a"), QStringLiteral("Book_part1.m4a"),
                           QStringLiteral("Book_part2.m4a")}));
    qputenv("XDG_DATA_HOME", data_home);
}

} // namespace
