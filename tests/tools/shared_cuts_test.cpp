#include "support/chapter_media.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/log_recorder.h"
#include "support/media.h"
#include "support/printers.h"
#include "common/error.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "tools/chapters.h"
#include "tools/real_runner.h"
#include "tools/tool_runs.h"

#include <QDir>
#include <QFile>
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
                                          const std::vector<std::pair<double, double>> &spans,
                                          const QString &written_extension = QString())
    {
        std::vector<CutSpan> cuts;
        const QString extension = written_extension.isEmpty() ? QFileInfo(source).suffix() : written_extension;
        for (std::size_t k = 0; k < spans.size(); ++k) {
            cuts.push_back({QDir(dir).filePath(QStringLiteral("piece_%1.%2").arg(k + 1).arg(extension)),
                            spans[k].first, spans[k].second});
        }
        return cuts;
    }

    // Runs the cuts in one shared run (copies, or re-encodings of sound);
    // gives the pieces it said were written.
    static std::vector<std::size_t> run_shared(const QString &source, const std::vector<CutSpan> &cuts,
                                               QString *failure = nullptr, bool precise = false)
    {
        std::vector<std::size_t> written;
        const auto note = [&](std::size_t piece) { written.push_back(piece); };
        try {
            if (precise)
                run_ffmpeg_precise_audio_cuts(real_runner(), source, cuts, {}, {}, note);
            else
                run_ffmpeg_cuts(real_runner(), source, cuts, {}, note);
        } catch (const Error &error) {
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
    const std::vector<std::pair<double, double>> video_spans = {{0.0, 4.3}, {4.3, 11.0}, {11.0, 20.0}};
    // Re-encoded sound: the same samples as each cut's own run.
    enum class Kind { Bytes, Frames, Samples };
    const struct {
        QString source;
        std::vector<std::pair<double, double>> spans;
        Kind same;
    } cases[] = {{mp3(), audio_spans, Kind::Bytes}, {mkv(), video_spans, Kind::Frames},
                 {mp3(), audio_spans, Kind::Samples}};
    for (const auto &c : cases) {
        const bool precise = c.same == Kind::Samples;
        const QString extension = precise ? QStringLiteral("m4a") : QString();
        const QString shared_dir = tmp.filePath(QStringLiteral("shared"));
        const QString alone_dir = tmp.filePath(QStringLiteral("alone"));
        const std::vector<CutSpan> shared = cuts_into(shared_dir, c.source, c.spans, extension);
        const std::vector<CutSpan> alone = cuts_into(alone_dir, c.source, c.spans, extension);
        std::vector<std::size_t> every(c.spans.size());
        std::iota(every.begin(), every.end(), std::size_t{0});
        EXPECT_EQ(run_shared(c.source, shared, nullptr, precise), every);
        for (const CutSpan &cut : alone) {
            if (precise)
                run_ffmpeg_cut_precise(real_runner(), c.source, cut.dst, cut.ss, cut.to, false);
            else
                run_ffmpeg_cut(real_runner(), c.source, cut.dst, cut.ss, cut.to);
        }
        for (std::size_t k = 0; k < shared.size(); ++k) {
            const QString &mine = shared[k].dst;
            const QString &theirs = alone[k].dst;
            ASSERT_TRUE(QFileInfo::exists(mine)) << qPrintable(mine);
            if (c.same == Kind::Samples) {
                EXPECT_EQ(test_support::audio_framemd5(mine), test_support::audio_framemd5(theirs)) << qPrintable(mine);
                EXPECT_GT(test_support::audio_samples(mine), 0) << qPrintable(mine);
                continue;
            }
            if (c.same == Kind::Bytes) {
                EXPECT_EQ(file_bytes(mine), file_bytes(theirs)) << qPrintable(mine);
                continue;
            }
            EXPECT_EQ(test_support::video_framemd5(mine), test_support::video_framemd5(theirs)) << qPrintable(mine);
            EXPECT_EQ(test_support::audio_samples(mine), test_support::audio_samples(theirs)) << qPrintable(mine);
            EXPECT_EQ(probe_chapters(mine), probe_chapters(theirs)) << qPrintable(mine);
            EXPECT_FALSE(probe_chapters(mine).empty()) << qPrintable(mine);
        }
        EXPECT_EQ(temporary_files(shared_dir), QStringList());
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
        const char *what;
        QString name;
        std::pair<double, double> span;
        bool precise;
    } cases[] = {
        {"no muxer writes it", QStringLiteral("piece_2.unknown"), {10.0, 20.0}, false},
        {"past the end of the source", QStringLiteral("piece_2.mp3"), {50.0, 60.0}, false},
        {"no muxer writes its sound", QStringLiteral("piece_2.unknown"), {10.0, 20.0}, true},
        {"its sound past the end", QStringLiteral("piece_2.m4a"), {50.0, 60.0}, true},
    };
    for (const auto &c : cases) {
        const QString dir = tmp.filePath(QString::fromUtf8(c.what));
        const QString first_name = c.precise ? QStringLiteral("piece_1.m4a") : QStringLiteral("piece_1.mp3");
        std::vector<CutSpan> cuts =
            cuts_into(dir, mp3(), {{0.0, 10.0}, c.span, {20.0, 30.0}}, QFileInfo(first_name).suffix());
        cuts[1].dst = QDir(dir).filePath(c.name);
        QString alone;
        try {
            if (c.precise)
                run_ffmpeg_cut_precise(real_runner(), mp3(), cuts[1].dst, cuts[1].ss, cuts[1].to, false);
            else
                run_ffmpeg_cut(real_runner(), mp3(), cuts[1].dst, cuts[1].ss, cuts[1].to);
            ADD_FAILURE() << c.what << ": the cut alone did not fail";
        } catch (const ToolFailure &failure) {
            alone = failure.message();
        }
        QString failure;
        EXPECT_EQ(run_shared(mp3(), cuts, &failure, c.precise), std::vector<std::size_t>{0}) << c.what;
        // ffmpeg names its muxer by its address, which differs between runs.
        const QRegularExpression address(QStringLiteral("@ 0x[0-9a-f]+"));
        EXPECT_EQ(QString(failure).replace(address, QStringLiteral("@")),
                  QString(alone).replace(address, QStringLiteral("@")))
            << c.what;
        EXPECT_FALSE(alone.isEmpty()) << c.what;
        EXPECT_EQ(test_support::file_names(dir), QStringList{first_name}) << c.what;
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

// A shared run that failed of itself as a stop at once came is not cut
// again piece by piece (no tool may start now): the file fails with the
// run's own words rather than ending as stopped.
TEST_F(SharedCuts, AfterAStopAtOnceAFailedSharedRunThrowsItsOwnFailure)
{
    test_support::FakeTools fake;
    fake.answer("FFMPEG", "EXIT", "1");
    fake.answer("FFMPEG", "STDERR", "Invalid argument\n");
    const std::atomic<bool> stop = true;
    const std::atomic<bool> at_once = true;
    const QString dir = tmp.filePath(QStringLiteral("split_output"));
    std::vector<std::size_t> written;
    try {
        run_ffmpeg_cuts(real_runner(), mp3(), cuts_into(dir, mp3(), {{0.0, 10.0}, {10.0, 20.0}}),
                        StopToken(&stop, &at_once), [&](std::size_t piece) { written.push_back(piece); });
        ADD_FAILURE() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_TRUE(failure.message().contains(QStringLiteral("Invalid argument"))) << qPrintable(failure.message());
    }
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(fake.calls().size(), 1);
}

} // namespace

namespace {

// The stand-in ffmpeg fails a shared run (its second output maps input
// "2"), and runs of one cut write their piece.
class SharedFallback : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.answer("FFMPEG", "FAIL_IF_ARG", "2");
        source = test_support::touch_file(tmp.filePath(QStringLiteral("talk.mp3")));
        dir = tmp.filePath(QStringLiteral("split_output"));
    }
    std::vector<CutSpan> three_cuts() const
    {
        std::vector<CutSpan> cuts;
        for (int k = 0; k < 3; ++k)
            cuts.push_back({QDir(dir).filePath(QStringLiteral("piece_%1.mp3").arg(k + 1)), k * 10.0, k * 10.0 + 10.0});
        return cuts;
    }
    std::vector<SourcedCut> three_sourced_cuts() const
    {
        std::vector<SourcedCut> cuts;
        for (const CutSpan &cut : three_cuts())
            cuts.push_back({CopySource(source), cut, 30.0});
        return cuts;
    }

    test_support::FakeTools fake;
    QTemporaryDir tmp;
    QString source;
    QString dir;
};

// A stop that came while the shared run ran starts none of the runs alone
// its failure would have made: its pieces stay uncut, and those of the
// trim batch end as stopped.
TEST_F(SharedFallback, AStopStartsNoRunAlone)
{
    const std::atomic<bool> stop = true;
    std::vector<std::size_t> written;
    run_ffmpeg_cuts(real_runner(), source, three_cuts(), StopToken(&stop), [&](std::size_t k) { written.push_back(k); });
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(fake.calls().size(), 1);

    fake.clear_calls();
    const std::vector<std::exception_ptr> failures =
        run_ffmpeg_sourced_cuts(real_runner(), three_sourced_cuts(), [&](std::size_t k) { written.push_back(k); },
                                StopToken(&stop));
    EXPECT_TRUE(written.empty());
    EXPECT_EQ(fake.calls().size(), 1);
    for (const std::exception_ptr &failure : failures) {
        ASSERT_TRUE(failure);
        EXPECT_THROW(std::rethrow_exception(failure), EndedByStop);
    }
    EXPECT_TRUE(test_support::file_names(dir).isEmpty());
}

// A shared run the silence limit ended leaves a line, though its pieces
// are then written by runs of their own.
TEST_F(SharedFallback, ASilentSharedRunLeavesALine)
{
    const QString never = tmp.filePath(QStringLiteral("never"));
    test_support::TouchOnExit release{never};
    fake.answer("FFMPEG", "WAIT_IF_ARG", "2");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(never));
    platform::set_silence_limit(std::chrono::milliseconds(200));
    test_support::LogRecorder log;
    std::vector<std::size_t> written;
    run_ffmpeg_cuts(real_runner(), source, three_cuts(), {}, [&](std::size_t k) { written.push_back(k); }, {}, &log);
    std::vector<std::size_t> sourced;
    run_ffmpeg_sourced_cuts(real_runner(), three_sourced_cuts(), [&](std::size_t k) { sourced.push_back(k); }, {},
                            &log);
    platform::set_silence_limit(platform::DEFAULT_SILENCE_LIMIT);
    const QString line =
        QStringLiteral("[提示] ffmpeg 已有 0.2 秒没有任何输出，已被结束，未完成的输出已删除；这次运行共用的 3 个输出将逐个重新切割");
    EXPECT_EQ(log.take(), (QStringList{line, line}));
    EXPECT_EQ(written, (std::vector<std::size_t>{0, 1, 2}));
    EXPECT_EQ(sourced, (std::vector<std::size_t>{0, 1, 2}));
}

} // namespace
