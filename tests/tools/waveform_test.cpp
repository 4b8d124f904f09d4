#include "support/media.h"
#include "common/error.h"
#include "platform/process_runner.h"
#include "tools/probes.h"
#include "tools/waveform.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;

namespace {

// The loudest peak between two times.
float loudest(const Waveform &waveform, double from, double to)
{
    float peak = 0.0F;
    for (std::size_t i = 0; i < waveform.peaks.size(); ++i) {
        const double at = static_cast<double>(i) * waveform.seconds_per_peak;
        if (at >= from && at < to)
            peak = std::max(peak, waveform.peaks[i]);
    }
    return peak;
}

// Tone and silence show as they are, over the file's length.
TEST(Waveform, ShowsToneAndSilenceOverTheFilesLength)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Talk.wav"));
    test_support::make_audio_with_silences(file, {2.0, 1.0, 2.0});
    const Waveform waveform = decode_waveform(file);
    EXPECT_NEAR(waveform.seconds(), 5.0, 0.02);
    EXPECT_GT(loudest(waveform, 0.2, 1.8), 0.05F);
    EXPECT_LT(loudest(waveform, 2.2, 2.8), 0.001F);
    EXPECT_GT(loudest(waveform, 3.2, 4.8), 0.05F);
}

// A file that holds no sound fails with ffmpeg's reason.
TEST(Waveform, UndecodableFileFailsWithTheReason)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Broken.mp3"));
    QFile broken(file);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("only words\n");
    broken.close();
    try {
        decode_waveform(file);
        FAIL() << "decoded";
    } catch (const ToolFailure &failure) {
        EXPECT_TRUE(QString::fromUtf8(failure.what()).contains(QStringLiteral("Broken.mp3"))) << failure.what();
    }
}

// A video without sound says so.
TEST(Waveform, VideoWithoutSoundSaysSo)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Silent.mp4"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                           QStringLiteral("lavfi"), QStringLiteral("-i"),
                                           QStringLiteral("testsrc=size=160x120:duration=1"), file});
    ASSERT_TRUE(ffmpeg.waitForFinished(-1));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    try {
        decode_waveform(file);
        FAIL() << "decoded";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(QString::fromUtf8(failure.what()), QStringLiteral("文件中没有音频流"));
    }
}

// Runs kept in a memo are answered from it on its thread, a failed one is
// run again, and without the memo every run is real.
TEST(RunMemo, AnswersSuccessfulReadsAgainOnItsThread)
{
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("Tone.mp3"));
    test_support::make_audio(file, 2.0);
    platform::RunMemo memo;
    double first = 0.0;
    {
        const platform::RunMemo::Use use(memo);
        first = probe_duration_seconds(file);
        // The file is gone; the memo still knows its length.
        ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".away")));
        EXPECT_EQ(probe_duration_seconds(file), first);
    }
    EXPECT_THROW(probe_duration_seconds(file), ToolFailure);
}

} // namespace
