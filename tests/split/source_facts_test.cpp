/*
 * Checks what has to be known about a source before it is cut: whether it counts as video, and
 * whether its duration must be read first. Both are tested as plain decisions on tables of
 * settings. The program stream tests then run the command line tool on generated files to show
 * what the video decision leads to, namely cuts at keyframes.
 */
#include "support/printers.h"
#include "support/media.h"
#include "split/source_facts.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

TEST(SourceFacts, VideoIsWhatTheProbeReadElseTheExtension)
{
    // Three states: has_video left unset means that nothing was probed, which differs from a probe
    // that found no video. Only the unset state falls back on the extension.
    ListedSource unprobed;
    ListedSource with_video;
    with_video.has_video = true;
    ListedSource without_video;
    without_video.has_video = false;
    const struct {
        // A reference, so the three sources above must outlive the table.
        const ListedSource &listed;
        const char *extension;
        bool video;
    } cases[] = {
        {unprobed, "mp4", true},       {unprobed, "mpg", true},        {unprobed, "mpeg", true},
        {unprobed, "vob", true},       {unprobed, "3g2", true},        {unprobed, "mp3", false},
        {without_video, "mp4", false}, // an audio-only MP4
        {with_video, "mp3", true},     {with_video, "xyz", true},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_video(c.listed, QString::fromUtf8(c.extension)), c.video) << c.extension;
}

TEST(SourceFacts, OnlyFastFixedSecondsToTheEndGoesWithoutADuration)
{
    // Starts from default settings and applies `change` last, so each call below differs from the
    // plain case in one respect. The lambdas passed in capture nothing, which lets them convert to
    // a function pointer.
    const auto needs = [](CuttingMode mode, SplitMethod method, const char *extension,
                          void (*change)(FileSettings &) = nullptr) {
        FileSettings settings;
        settings.mode = mode;
        settings.split.method = method;
        if (change)
            change(settings);
        return needs_duration(settings, QString::fromUtf8(extension));
    };
    // The one combination that can do without: a fixed interval runs to the end of the file
    // wherever that is.
    EXPECT_FALSE(needs(CuttingMode::Fast, SplitMethod::FixedSeconds, "mp3"));
    EXPECT_TRUE(needs(CuttingMode::Normal, SplitMethod::FixedSeconds, "mp3"));
    EXPECT_TRUE(needs(CuttingMode::Fast, SplitMethod::EqualParts, "mp3"));
    // Same mode and method as the first case; the extension alone makes the duration necessary.
    EXPECT_TRUE(needs(CuttingMode::Fast, SplitMethod::FixedSeconds, "flac"));
    // Time taken off the tail is counted back from the end, so the end has to be known.
    EXPECT_TRUE(needs(CuttingMode::Fast, SplitMethod::FixedSeconds, "mp3", [](FileSettings &s) { s.tail = 1.0; }));
    EXPECT_TRUE(needs(CuttingMode::Fast, SplitMethod::FixedSeconds, "mp3", [](FileSettings &s) { s.piece_report = true; }));
    EXPECT_TRUE(needs(CuttingMode::Fast, SplitMethod::FixedSeconds, "mp3", [](FileSettings &s) { s.split.snap.on = true; }));
}

// MPEG program streams and DVD files hold video: fast mode cuts them at
// keyframes, which may merge several planned pieces into one.
class ProgramStreams : public ::testing::TestWithParam<const char *> {};

TEST_P(ProgramStreams, FastModeCutsThemAtKeyframes)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("film.") + QString::fromUtf8(GetParam()));
    QProcess make;
    // One keyframe in four seconds: four planned pieces become one.
    make.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("testsrc=size=160x120:rate=25:duration=4"),
                QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=duration=4"), QStringLiteral("-c:v"), QStringLiteral("mpeg2video"),
                QStringLiteral("-g"), QStringLiteral("100"), QStringLiteral("-c:a"), QStringLiteral("mp2"),
                QStringLiteral("-shortest"), source});
    // 25 frames a second for 4 s make 100 frames, and a keyframe distance of 100 leaves the first
    // as the only keyframe. The planned cuts at 1, 2 and 3 s therefore find no keyframe to cut at.
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

    QProcess cli;
    // The language is fixed because the checks below look for Chinese messages, whatever the
    // system's own language.
    cli.start(QStringLiteral(CLI_PATH), {QStringLiteral("--mode"), QStringLiteral("fast"), QStringLiteral("--parts"),
                                         QStringLiteral("4"), QStringLiteral("--lang"), QStringLiteral("zh"), source});
    ASSERT_TRUE(cli.waitForFinished(60000));
    const QString log = QString::fromUtf8(cli.readAllStandardOutput());
    EXPECT_EQ(cli.exitCode(), 0) << qPrintable(log);
    EXPECT_TRUE(log.contains(QStringLiteral("[提示] 当前文件为视频："))) << qPrintable(log);
    // Getting fewer pieces than asked for is expected with keyframe cuts and must not be logged as
    // a shortfall.
    EXPECT_FALSE(log.contains(QStringLiteral("只写出"))) << qPrintable(log);
    // Compares the whole folder listing, so a leftover file or a second piece would fail the test
    // as well.
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              QStringList{QStringLiteral("film_part00001.") + QString::fromUtf8(GetParam())});
}

INSTANTIATE_TEST_SUITE_P(Extensions, ProgramStreams, ::testing::Values("mpg", "vob"));

} // namespace
