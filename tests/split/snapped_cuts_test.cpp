/*
 * Checks snapping to silences through whole runs on files. The first tests cut generated media
 * with ffmpeg and measure where the cuts fell, or check that a file without sound is cut as
 * planned. The last one uses fake tools to make the silence scan fail and checks whether the file
 * fails, stops or is cut anyway.
 */
#include "support/printers.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "jobs/typed_settings.h"
#include "platform/tool_registry.h"
#include "split/file_processor.h"
#include "support/conditions.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// What a run leaves to check: its log lines, and the full paths of the pieces in the order they
// were reported.
struct Written {
    QStringList logs;
    QStringList pieces;
};

// Runs one source through the worker. The outcome lists bare file names, so the output folder is
// put in front to let the caller open the pieces.
Written cut(const QString &source, jobs::ParamSnapshot params)
{
    const test_support::WorkerRun run = test_support::run_as_worker(source, params);
    Written written{run.logs, {}};
    for (const QString &name : run.outcome.written)
        written.pieces << run.outcome.out_dir + QLatin1Char('/') + name;
    return written;
}

// Tone 0–7.5 s, silence 7.5–8.7, tone 8.7–21, silence 21–22.2, tone 22.2–35:
// the cuts at 10 and 20 s lie outside the silences, within 2.5 s of them.
class SnappedCuts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        // The lengths alternate between tone and silence, beginning with tone: 7.5 + 1.2 + 12.3 +
        // 1.2 + 12.8 = 35 s.
        test_support::make_audio_with_silences(media->filePath(QStringLiteral("Lecture.mp3")),
                                               {7.5, 1.2, 12.3, 1.2, 12.8});
    }
    static void TearDownTestSuite() { delete media; }

    // One source shared by the suite, made before its first test and deleted after its last; the
    // tests copy it and leave the original as it is.
    static inline QTemporaryDir *media = nullptr;
};

TEST_F(SnappedCuts, EveryCutLandsInsideItsSilenceInEveryMode)
{
    // The two switches as the settings hold them; normal mode is both at 0.
    struct Mode {
        const char *name;
        int fast;
        int precise;
    };
    for (const Mode mode : {Mode{"fast", 1, 0}, Mode{"normal", 0, 0}, Mode{"precise", 0, 1}}) {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("Lecture.mp3"));
        // Each mode works on its own copy in a fresh folder, so pieces of one mode cannot be
        // counted for another.
        ASSERT_TRUE(QFile::copy(media->filePath(QStringLiteral("Lecture.mp3")), source));
        jobs::ParamSnapshot p;
        p.split_method = SplitMethod::FixedSeconds;
        p.seconds_entry = QStringLiteral("10");
        p.fast_mode_var = mode.fast;
        p.precise_mode_var = mode.precise;
        p.snap_silence_var = 1;
        p.snap_radius_entry = QStringLiteral("2.5");
        const Written written = cut(source, p);
        // Has to stop the test on failure, since ends[0] to ends[2] are read below. Three cuts in
        // 35 s give four pieces.
        ASSERT_EQ(written.pieces.size(), 4) << mode.name << ": " << written.logs.join(u'\n').toStdString();

        // The cuts at 10 and 20 s move into the silences; 30 s has none
        // within reach and stays.
        double end = 0.0;
        std::vector<double> ends;
        for (const QString &piece : written.pieces) {
            // The sum of the decoded lengths so far is the position of the cut after this piece,
            // which tests the written sound and not just the plan.
            end += test_support::decoded_seconds(piece);
            ends.push_back(end);
        }
        // The bounds lie 0.1 s inside the silence of 7.5 to 8.7, whose middle is 8.1. The second
        // silence, 21 to 22.2, is treated alike.
        EXPECT_GT(ends[0], 7.6) << mode.name;
        EXPECT_LT(ends[0], 8.6) << mode.name;
        EXPECT_GT(ends[1], 21.1) << mode.name;
        EXPECT_LT(ends[1], 22.1) << mode.name;
        EXPECT_NEAR(ends[2], 30.0, 0.1) << mode.name;
        // The expected text ends at the arrow, as the exact target depends on what the detector
        // finds in the encoded sound.
        EXPECT_TRUE(written.logs.filter(QStringLiteral("[对齐静音] Lecture.mp3：检测到 2 段静音，3 个切点中 2 个移到了静音处：10.000→")).size() == 1)
            << mode.name << ": " << written.logs.join(u'\n').toStdString();
    }
}

TEST(SnappedCutsWithoutAudio, AreCutAsPlannedWithAHint)
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("Silent film.mp4"));
    test_support::make_video(source, 6.0);
    // Only the picture is kept: no audio stream to listen to.
    const QString picture = dir.filePath(QStringLiteral("Picture.mp4"));
    QProcess strip;
    strip.start(QStringLiteral("ffmpeg"), {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                          QStringLiteral("error"), QStringLiteral("-nostdin"),
                                          QStringLiteral("-i"), source, QStringLiteral("-an"),
                                          QStringLiteral("-c"), QStringLiteral("copy"), picture});
    // Waits without a time limit; the exit code means something only once ffmpeg has ended.
    ASSERT_TRUE(strip.waitForFinished(-1));
    ASSERT_EQ(strip.exitCode(), 0);

    jobs::ParamSnapshot p;
    p.split_method = SplitMethod::FixedSeconds;
    p.seconds_entry = QStringLiteral("3");
    p.fast_mode_var = 0;
    p.snap_silence_var = 1;
    const Written written = cut(picture, p);
    // Snapping is on but cannot work here, and the 6 s still become two pieces of 3 s.
    EXPECT_EQ(written.pieces.size(), 2);
    EXPECT_TRUE(written.logs.contains(QStringLiteral("[提示] Picture.mp4 没有音频流，无法对齐静音，按原切点切割")))
        << written.logs.join(u'\n').toStdString();
}

// A scan that fails: the file fails, or stops when a stop at once ended
// the scan; a file whose streams hold no audio is cut as planned.
TEST(SnapScanFailures, FailStopOrFallBack)
{
    test_support::FakeTools fake;
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Talk.mp3"));
    // The scan is recognised by this argument, both to make it fail and to count it. It holds the
    // threshold and shortest silence of settings left at their defaults, so changing those
    // defaults means changing this text.
    const QByteArray scan_filter = "silencedetect=noise=-35.0dB:duration=0.4";
    // Limits the failure to calls that carry the filter; the cutting run of the last part has to
    // succeed.
    fake.answer("FFMPEG", "FAIL_IF_ARG", scan_filter);
    fake.answer("FFMPEG", "FAIL_STDERR", "Error while filtering");
    fake.answer("FFMPEG", "FAIL_EXIT", "1");
    jobs::ParamSnapshot p;
    p.fast_mode_var = 0;
    p.snap_silence_var = 1;
    // Sorts the calls since the last clear_calls: ffmpeg with the filter is a scan, any other
    // ffmpeg call a cut, and ffprobe counts as neither.
    const auto scans_and_cuts = [&] {
        int scans = 0;
        int cuts = 0;
        for (const QStringList &call : fake.calls()) {
            if (call.contains(QString::fromLatin1(scan_filter)))
                ++scans;
            else if (call.first() == fake.ffmpeg())
                ++cuts;
        }
        return std::pair(scans, cuts);
    };

    test_support::EventRecorder events;
    jobs::JobProgress progress;
    std::atomic<bool> stop = false;
    std::atomic<bool> at_once = false;
    jobs::ChannelReporter reporter(events.channel, &progress);
    // The job gets the addresses of both flags, so the assignments further down take effect
    // without building a new job.
    const FileJob job = jobs::file_job([settings = jobs::job_settings(p)] { return settings; }, &reporter, StopToken(&stop, &at_once),
                                       tools::real_runner());

    fake.answer("FFPROBE", "STDOUT", R"({"streams": [{"codec_type": "audio"}]})");
    EXPECT_THROW(process_single_file(source, 10.0, job), mirdavel::Error);
    // The failed scan ended the file before any cutting run was started.
    EXPECT_EQ(scans_and_cuts(), std::pair(1, 0));

    // During a stop at once, a scan that fails of itself still fails its
    // file; a scan that the stop ends stops it.
    fake.clear_calls();
    stop = true;
    at_once = true;
    EXPECT_THROW(process_single_file(source, 10.0, job), mirdavel::Error);
    EXPECT_EQ(scans_and_cuts(), std::pair(1, 0));
    fake.clear_calls();
    // Here the scan is ended by the stop itself, which makes the same job report Stopped where it
    // threw before.
    const test_support::EndedCut ended = test_support::cut_ended_at_once(
        fake, tmp.path(), [&] { return process_single_file(source, 10.0, job); });
    // An empty text means that no error was thrown on the way to the outcome.
    EXPECT_EQ(ended.failure, QString());
    EXPECT_EQ(ended.outcome.status, FileOutcome::Status::Stopped);
    EXPECT_EQ(scans_and_cuts(), std::pair(1, 0));

    fake.clear_calls();
    stop = false;
    at_once = false;
    // The scan goes on failing as before; only the stream list differs, and that decides between
    // an error and cutting as planned.
    fake.answer("FFPROBE", "STDOUT", R"({"streams": [{"codec_type": "video"}]})");
    const FileOutcome cut = process_single_file(source, 10.0, job);
    EXPECT_EQ(cut.status, FileOutcome::Status::Done);
    EXPECT_EQ(cut.pieces, 2);
    EXPECT_EQ(scans_and_cuts(), std::pair(1, 1)); // the two pieces share one run
    EXPECT_TRUE(events.logs().contains(QStringLiteral("[提示] Talk.mp3 没有音频流，无法对齐静音，按原切点切割")));
}

} // namespace
