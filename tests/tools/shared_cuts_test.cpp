/*
 * Checks that run_ffmpeg_cuts() can stand in for one run_ffmpeg_cut() call per piece. The fixture
 * makes the sources once, cuts_into() turns time spans into named destinations, and run_shared()
 * does the cuts and notes which pieces were reported as written. The tests then compare contents,
 * failure messages and the files left behind. The stop test affects the whole process, so it has
 * to allow tool starts again before it ends.
 */
#include "support/chapter_media.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/printers.h"
#include "common/error.h"
#include "platform/tool_registry.h"
#include "tools/chapters.h"
#include "tools/real_runner.h"
#include "tools/tool_runs.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::file_bytes;
using test_support::temporary_files;

namespace {

// Several cuts of one source in one ffmpeg run, with the real ffmpeg on
// generated media, against the same cuts run one process each.
class SharedCuts : public ::testing::Test {
protected:
    // Encoding the sources takes time, and the tests only read them, so one set serves the whole
    // suite.
    static void SetUpTestSuite()
    {
        // Must come first: mp3() and mkv() build their paths from this directory.
        media = new QTemporaryDir;
        test_support::make_audio(mp3(), 40.0);
        test_support::make_chaptered(mkv(), 20.0, {{0.0, 5.0, QStringLiteral("一")},
                                                   {5.0, 12.0, QStringLiteral("two")},
                                                   {12.0, 20.0, QStringLiteral("three")}});
    }
    static void TearDownTestSuite()
    {
        // Deleting the object also removes the directory with both sources.
        delete media;
        media = nullptr;
    }
    static QString mp3() { return media->filePath(QStringLiteral("talk.mp3")); }
    static QString mkv() { return media->filePath(QStringLiteral("film.mkv")); }

    // The cuts into `dir`, named as the pieces of `source`.
    static std::vector<CutSpan> cuts_into(const QString &dir, const QString &source,
                                          const std::vector<std::pair<double, double>> &spans)
    {
        // Pieces are numbered from 1 and keep the source's extension: the first span of talk.mp3
        // becomes piece_1.mp3. Nothing here creates `dir`.
        std::vector<CutSpan> cuts;
        const QString extension = QFileInfo(source).suffix();
        for (std::size_t k = 0; k < spans.size(); ++k) {
            cuts.push_back({QDir(dir).filePath(QStringLiteral("piece_%1.%2").arg(k + 1).arg(extension)),
                            spans[k].first, spans[k].second});
        }
        return cuts;
    }

    // Runs the cuts in one shared run; gives the pieces it said were written.
    static std::vector<std::size_t> run_shared(const QString &source, const std::vector<CutSpan> &cuts,
                                               QString *failure = nullptr)
    {
        // Declared outside the try block, so the pieces reported before a failure are still
        // returned.
        std::vector<std::size_t> written;
        try {
            // The callback gets indexes into `cuts`, counted from 0, so index 0 is piece_1.
            run_ffmpeg_cuts(real_runner(), source, cuts, {}, [&](std::size_t piece) { written.push_back(piece); });
        } catch (const Error &error) {
            // Without a place for the message the exception goes on with its type intact, which
            // the stop test needs to recognise EndedByStop.
            if (!failure)
                throw;
            *failure = error.message();
        }
        return written;
    }

    // A pointer, so that the directory lives from SetUpTestSuite() to TearDownTestSuite() and not
    // as long as the program.
    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

TEST_F(SharedCuts, PiecesAreThoseOfOneRunEach)
{
    // MP3 pieces are the same bytes; Matroska writes random ids, so its
    // pieces have the same frames, samples and chapters.
    const std::vector<std::pair<double, double>> audio_spans = {{0.0, 10.0}, {10.0, 17.3}, {17.3, 30.0}, {30.0, 40.0}};
    // The cuts at 4.3 and 11.0 fall inside chapters, whose bounds are 5 and 12. The middle piece
    // therefore holds the end of the first chapter and most of the second, and each piece has some
    // chapter to compare.
    const std::vector<std::pair<double, double>> video_spans = {{0.0, 4.3}, {4.3, 11.0}, {11.0, 20.0}};
    const struct {
        QString source;
        std::vector<std::pair<double, double>> spans;
        bool same_bytes;
    } cases[] = {{mp3(), audio_spans, true}, {mkv(), video_spans, false}};
    for (const auto &c : cases) {
        const QString shared_dir = tmp.filePath(QStringLiteral("shared"));
        const QString alone_dir = tmp.filePath(QStringLiteral("alone"));
        const std::vector<CutSpan> shared = cuts_into(shared_dir, c.source, c.spans);
        const std::vector<CutSpan> alone = cuts_into(alone_dir, c.source, c.spans);
        // Filled with 0, 1, 2 and so on: each piece has to be reported once, in order.
        std::vector<std::size_t> every(c.spans.size());
        std::iota(every.begin(), every.end(), std::size_t{0});
        EXPECT_EQ(run_shared(c.source, shared), every);
        for (const CutSpan &cut : alone)
            run_ffmpeg_cut(real_runner(), c.source, cut.dst, cut.ss, cut.to);
        for (std::size_t k = 0; k < shared.size(); ++k) {
            const QString &mine = shared[k].dst;
            const QString &theirs = alone[k].dst;
            ASSERT_TRUE(QFileInfo::exists(mine)) << qPrintable(mine);
            if (c.same_bytes) {
                EXPECT_EQ(file_bytes(mine), file_bytes(theirs)) << qPrintable(mine);
                continue;
            }
            // Decoded frames and samples are compared here, since the files themselves differ in
            // their ids.
            EXPECT_EQ(test_support::video_framemd5(mine), test_support::video_framemd5(theirs)) << qPrintable(mine);
            EXPECT_EQ(test_support::audio_samples(mine), test_support::audio_samples(theirs)) << qPrintable(mine);
            EXPECT_EQ(probe_chapters(mine), probe_chapters(theirs)) << qPrintable(mine);
            // Two empty lists would also be equal, so this shows that there were chapters to
            // compare.
            EXPECT_FALSE(probe_chapters(mine).empty()) << qPrintable(mine);
        }
        EXPECT_EQ(temporary_files(shared_dir), QStringList());
        // The next case uses the same two folders and has to find them empty.
        QDir(shared_dir).removeRecursively();
        QDir(alone_dir).removeRecursively();
    }
}

TEST_F(SharedCuts, AFailingPieceFailsAsItsOwnRunWouldAndTheOnesBeforeItStay)
{
    // A run that fails, and a run that ends well but leaves one piece
    // without its content: either way the failing piece says what its own
    // run says, the pieces before it are written and none after it.
    const struct {
        // Names the case's folder as well as labelling its failures.
        const char *what;
        QString name;
        // The source lasts 40 seconds, so the span from 50 to 60 has nothing in it.
        std::pair<double, double> span;
    } cases[] = {
        {"no muxer writes it", QStringLiteral("piece_2.unknown"), {10.0, 20.0}},
        {"past the end of the source", QStringLiteral("piece_2.mp3"), {50.0, 60.0}},
    };
    for (const auto &c : cases) {
        const QString dir = tmp.filePath(QString::fromUtf8(c.what));
        // The failing cut stands in the middle, so that there is one piece that must stay and one
        // that must not appear.
        std::vector<CutSpan> cuts = cuts_into(dir, mp3(), {{0.0, 10.0}, c.span, {20.0, 30.0}});
        cuts[1].dst = QDir(dir).filePath(c.name);
        QString alone;
        try {
            // Run first, into the same folder. It must leave nothing there itself, as the listing
            // at the end allows only piece_1.mp3.
            run_ffmpeg_cut(real_runner(), mp3(), cuts[1].dst, cuts[1].ss, cuts[1].to);
            ADD_FAILURE() << c.what << ": the cut alone did not fail";
        } catch (const ToolFailure &failure) {
            alone = failure.message();
        }
        QString failure;
        EXPECT_EQ(run_shared(mp3(), cuts, &failure), std::vector<std::size_t>{0}) << c.what;
        // ffmpeg names its muxer by its address, which differs between runs.
        const QRegularExpression address(QStringLiteral("@ 0x[0-9a-f]+"));
        EXPECT_EQ(QString(failure).replace(address, QStringLiteral("@")),
                  QString(alone).replace(address, QStringLiteral("@")))
            << c.what;
        // Guards the comparison above, which two empty messages would pass.
        EXPECT_FALSE(alone.isEmpty()) << c.what;
        EXPECT_EQ(test_support::file_names(dir), QStringList{QStringLiteral("piece_1.mp3")}) << c.what;
        EXPECT_EQ(temporary_files(dir), QStringList()) << c.what;
    }
}

TEST_F(SharedCuts, AStopAtOnceDuringASharedRunLeavesNoneOfItsFiles)
{
    // The stand-in ffmpeg starts every output and waits: the real one
    // cannot be held half-way on demand.
    test_support::FakeTools fake;
    const QString release = tmp.filePath(QStringLiteral("release"));
    const test_support::TouchOnExit let_go{release};
    fake.answer("FFMPEG", "WRITE_FILES", "@outputs");
    // The test body does not write this file while the run is going, so it is the stop that ends
    // the run.
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    const QString dir = tmp.filePath(QStringLiteral("split_output"));
    const std::vector<CutSpan> cuts = cuts_into(dir, mp3(), {{0.0, 10.0}, {10.0, 20.0}, {20.0, 30.0}});
    QString failure;
    bool stopped = false;
    std::vector<std::size_t> written;
    // The call blocks until its run ends, so it needs a thread of its own. What the thread sets is
    // read only after join(), which makes a lock unnecessary.
    std::thread cutting([&] {
        try {
            written = run_shared(mp3(), cuts);
        } catch (const EndedByStop &) {
            // Caught ahead of the general Error, so that a stop is told apart from a plain
            // failure.
            stopped = true;
        } catch (const Error &error) {
            failure = error.message();
        }
    });
    // One temporary file per cut shows that all three outputs are open. The result is only stored
    // here: an assertion would leave the test with the thread unjoined, and destroying a joinable
    // std::thread ends the program.
    const bool running = test_support::wait_for([&] { return temporary_files(dir).size() == 3; });
    end_all_runs_now();
    // Listed before join(), because the files must be gone when end_all_runs_now() returns and not
    // just after the cutting thread has cleaned up.
    const QStringList left_at_once = temporary_files(dir);
    cutting.join();
    // Lifts the stop for the tests that follow, and comes before the first assertion that could
    // leave early.
    platform::allow_tool_starts();
    ASSERT_TRUE(running);
    EXPECT_EQ(left_at_once, QStringList());
    EXPECT_TRUE(stopped) << qPrintable(failure);
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(test_support::file_names(dir), QStringList());
}

} // namespace
