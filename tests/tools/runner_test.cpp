#include "support/printers.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "tools/dry_runner.h"
#include "tools/real_runner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include <sys/resource.h>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::FakeTools;
using test_support::temporary_files;

namespace {



void write_file(const QString &path, const QByteArray &data)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// One run of the real runner on a thread of its own, as a worker makes it;
// what it wrote gets its final names when it ends well.
class WorkerRun {
public:
    WorkerRun(QStringList args, RunOutputs outputs)
        : m_thread([this, args = std::move(args), outputs = std::move(outputs)] {
              try {
                  real_runner().run_ffmpeg(args, outputs).commit();
              } catch (const Error &error) {
                  m_failure = error.message();
              }
              m_finished = true;
          })
    {
    }
    ~WorkerRun()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    // The failure it came back with, once it came back (bounded).
    std::optional<QString> failure()
    {
        if (!test_support::wait_for([this] { return m_finished.load(); }))
            return QStringLiteral("<still running>");
        m_thread.join();
        return m_failure;
    }

private:
    std::atomic<bool> m_finished = false;
    std::optional<QString> m_failure;
    std::thread m_thread;
};

class KilledRuns : public ::testing::Test {
protected:
    void TearDown() override { platform::allow_tool_starts(); }

    static QStringList ffmpeg_endless_sine()
    {
        // Paced to real time: it writes until it is killed.
        return {QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), QStringLiteral("-hide_banner"),
                QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-nostdin"),
                QStringLiteral("-y"), QStringLiteral("-re"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=48000"),
                QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"), QStringLiteral("-flush_packets"), QStringLiteral("1")};
    }

    QTemporaryDir tmp;
};

qint64 temporary_bytes(const QString &dir)
{
    qint64 bytes = 0;
    for (const QString &name : temporary_files(dir))
        bytes += QFileInfo(QDir(dir).filePath(name)).size();
    return bytes;
}

TEST_F(KilledRuns, AKilledCutLeavesNothingAndTouchesNoFinalName)
{
    // Both ways of ending it: the run's own clean-up after the kill, and
    // end_all_runs_now(), which has removed the files when it returns.
    const std::vector<std::function<void()>> kills = {platform::kill_running_tools, end_all_runs_now};
    for (const auto &kill : kills) {
        QTemporaryDir dir;
        const QString earlier = dir.filePath(QStringLiteral("talk_part2.wav"));
        write_file(earlier, "whole");
        const QString destination = dir.filePath(QStringLiteral("talk_part2.wav"));
        WorkerRun run(ffmpeg_endless_sine() << destination, RunOutputs::file(destination));
        ASSERT_TRUE(test_support::wait_for([&] { return temporary_bytes(dir.path()) > 1000; }));

        kill();
        const std::optional<QString> failure = run.failure();
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(QStringLiteral("ffmpeg 执行失败（退出码 -9）"))) << qPrintable(*failure);
        EXPECT_EQ(temporary_files(dir.path()), QStringList());
        EXPECT_EQ(test_support::file_bytes(earlier), "whole");
        platform::allow_tool_starts();
    }
}

TEST_F(KilledRuns, AKilledSegmentRunLeavesTheEarlierPiecesAsTheyWere)
{
    const auto piece = [&](int n) { return tmp.filePath(QStringLiteral("talk_%1.wav").arg(n, 5, 10, QLatin1Char('0'))); };
    for (int n = 1; n <= 40; ++n)
        write_file(piece(n), "old");
    const QString pattern = tmp.filePath(QStringLiteral("talk_%05d.wav"));
    WorkerRun run(ffmpeg_endless_sine() << QStringLiteral("-f") << QStringLiteral("segment")
                                        << QStringLiteral("-segment_time") << QStringLiteral("0.2")
                                        << QStringLiteral("-segment_start_number") << QStringLiteral("3")
                                        << pattern,
                  RunOutputs::segments(pattern, 3));
    ASSERT_TRUE(test_support::wait_for([&] { return temporary_files(tmp.path()).size() > 3; }));

    end_all_runs_now();
    EXPECT_EQ(temporary_files(tmp.path()), QStringList());
    EXPECT_TRUE(run.failure().has_value());
    for (int n = 1; n <= 40; ++n)
        EXPECT_EQ(test_support::file_bytes(piece(n)), "old") << n;
}

TEST_F(KilledRuns, ARunThatEndsOnItsOwnKeepsItsOutput)
{
    FakeTools fake;
    const QString destination = tmp.filePath(QStringLiteral("piece.mp3"));
    WorkerRun run({fake.ffmpeg(), destination}, RunOutputs::file(destination));
    EXPECT_EQ(run.failure(), std::nullopt);
    EXPECT_EQ(test_support::file_bytes(destination), "media");

    // A later end of everything leaves the finished run alone.
    end_all_runs_now();
    EXPECT_EQ(test_support::file_bytes(destination), "media");
}

TEST_F(KilledRuns, ADryRunNeverRemovesAnything)
{
    const QString destination = tmp.filePath(QStringLiteral("piece.mp3"));
    write_file(destination, "kept");
    std::atomic<bool> in_sink = false;
    std::atomic<bool> release = false;
    const DryRunner dry([&](const QStringList &) {
        in_sink = true;
        test_support::wait_for([&] { return release.load(); });
    });
    std::thread worker([&] { dry.run_ffmpeg({QStringLiteral("ffmpeg")}, RunOutputs::file(destination)); });
    ASSERT_TRUE(test_support::wait_for([&] { return in_sink.load(); }));
    end_all_runs_now();
    release = true;
    worker.join();
    EXPECT_EQ(test_support::file_bytes(destination), "kept");
}

// A tool silent for the silence limit is ended like a killed one: its
// unfinished outputs go, and the piece fails saying why.
TEST_F(KilledRuns, ASilentRunIsEndedAndLeavesNothing)
{
    platform::set_silence_limit(std::chrono::milliseconds(200));
    FakeTools fake;
    const QString never = tmp.filePath(QStringLiteral("never"));
    fake.answer("FFMPEG", "WRITE_FILES", "@output");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(never));
    const QString destination = tmp.filePath(QStringLiteral("piece.mp3"));
    std::optional<QString> failure;
    {
        WorkerRun run({fake.ffmpeg(), destination}, RunOutputs::file(destination));
        failure = run.failure();
        QFile(never).open(QIODevice::WriteOnly);
    }
    platform::set_silence_limit(platform::DEFAULT_SILENCE_LIMIT);
    EXPECT_EQ(failure, QStringLiteral("ffmpeg 已有 0.2 秒没有任何输出，已被结束，未完成的输出已删除"));
    EXPECT_EQ(temporary_files(tmp.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(destination));
}

// A run that floods standard error keeps only its tail: the end-of-run
// report still gives the piece its name, and a failure shows the last lines.
TEST_F(KilledRuns, AFloodingRunKeepsItsReportAndLastLines)
{
    FakeTools fake;
    fake.answer("FFMPEG", "FLOOD_STDERR_BYTES", "1000000");
    const QString destination = tmp.filePath(QStringLiteral("piece.mp3"));
    EXPECT_EQ(WorkerRun({fake.ffmpeg(), destination}, RunOutputs::file(destination)).failure(), std::nullopt);
    EXPECT_EQ(test_support::file_bytes(destination), "media");

    fake.answer("FFMPEG", "STDERR", "Conversion failed!\n");
    fake.answer("FFMPEG", "EXIT", "1");
    const QString second = tmp.filePath(QStringLiteral("second.mp3"));
    const std::optional<QString> failure = WorkerRun({fake.ffmpeg(), second}, RunOutputs::file(second)).failure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("ffmpeg 执行失败（退出码 1）：…"))) << qPrintable(failure->left(80));
    EXPECT_TRUE(failure->endsWith(QStringLiteral("flood\nConversion failed!"))) << qPrintable(failure->right(80));
    EXPECT_EQ(temporary_files(tmp.path()), QStringList());
}

// What the real ffmpeg writes on standard error when the disk fills under
// it: a copy at "-loglevel verbose" into /dev/full, which refuses every
// write with ENOSPC. Empty where there is no /dev/full.
QByteArray full_disk_errors(const QString &dir)
{
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        return {};
    const QString clip = QDir(dir).filePath(QStringLiteral("clip.mp4"));
    test_support::make_video(clip, 1.0);
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("verbose"),
                  QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-i"), clip, QStringLiteral("-map"),
                  QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-f"),
                  QStringLiteral("matroska"), QStringLiteral("/dev/full")});
    if (!ffmpeg.waitForFinished(60000))
        return {};
    return ffmpeg.readAllStandardError();
}

struct FullDisk {
    const char *name;
    const char *exit;
    bool segments;
    friend void PrintTo(const FullDisk &disk, std::ostream *os) { *os << disk.name; }
};

class FullDiskRuns : public KilledRuns, public ::testing::WithParamInterface<FullDisk> {};

// A full disk fails the run whether ffmpeg then exits well (5.1 does when
// the trailer or the close fails) or not, in a cut and in a segment run
// alike: the message names the cause first and then only the end of
// ffmpeg's text, not the kilobytes of stream listings before it.
TEST_P(FullDiskRuns, TheCauseComesFirstAndTheTextAfterIsShort)
{
    const QByteArray errors = full_disk_errors(tmp.path());
    if (errors.isEmpty())
        GTEST_SKIP() << "no /dev/full here";
    ASSERT_GT(errors.size(), 2000) << errors.constData();
    ASSERT_TRUE(errors.contains("No space left on device")) << errors.constData();
    FakeTools fake;
    fake.answer("FFMPEG", "STDERR", errors);
    fake.answer("FFMPEG", "EXIT", GetParam().exit);
    fake.answer("FFMPEG", "WRITE_FILES", "@outputs");
    const bool segments = GetParam().segments;
    const QString destination = tmp.filePath(segments ? QStringLiteral("clip_%05d.mkv") : QStringLiteral("clip_part1.mkv"));
    QStringList command{fake.ffmpeg()};
    if (segments)
        command << QStringLiteral("-f") << QStringLiteral("segment") << QStringLiteral("-segment_start_number") << QStringLiteral("1");
    const RunOutputs outputs = segments ? RunOutputs::segments(destination, 1) : RunOutputs::file(destination);
    const std::optional<QString> failure = WorkerRun(command << destination, outputs).failure();
    ASSERT_TRUE(failure.has_value());
    const QString head = QStringLiteral("ffmpeg 执行失败（退出码 %1）：No space left on device\n")
                             .arg(QString::fromLatin1(GetParam().exit));
    EXPECT_TRUE(failure->startsWith(head)) << qPrintable(failure->left(300));
    EXPECT_LT(failure->size(), head.size() + 400) << qPrintable(*failure);
    EXPECT_FALSE(failure->contains(QStringLiteral("Stream mapping"))) << qPrintable(*failure);
    // The end of ffmpeg's own text follows, without the temporary names.
    const QString last_line = QString::fromUtf8(errors).trimmed().split(QLatin1Char('\n')).last().trimmed();
    EXPECT_TRUE(failure->endsWith(last_line)) << qPrintable(*failure);
    EXPECT_EQ(temporary_files(tmp.path()), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Exits, FullDiskRuns,
                         ::testing::Values(FullDisk{"CutExitingWell", "0", false},
                                           FullDisk{"CutExitingBadly", "1", false},
                                           FullDisk{"SegmentRunExitingWell", "0", true}),
                         [](const auto &info) { return std::string(info.param.name); });

// The same with the real ffmpeg writing for real: a file size limit (set
// for this process and inherited by the tool, as `ulimit -f` sets it)
// makes the system refuse its writes as a full disk would, in its own
// words, "File too large".
TEST_F(KilledRuns, ARealRunStoppedByTheSystemNamesTheCauseFirst)
{
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    rlimit limited = before;
    limited.rlim_cur = 64 * 1024;
    const QString destination = tmp.filePath(QStringLiteral("tone_part1.wav"));
    const QStringList command = {QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), QStringLiteral("-hide_banner"),
                                 QStringLiteral("-loglevel"), QStringLiteral("verbose"), QStringLiteral("-nostdin"),
                                 QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("sine=duration=20"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le"),
                                 destination};
    // Past the limit a write fails instead of ending the writer.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const std::optional<QString> failure = WorkerRun(command, RunOutputs::file(destination)).failure();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("ffmpeg 执行失败（退出码 "))) << qPrintable(*failure);
    EXPECT_TRUE(failure->contains(QStringLiteral("）：File too large\n"))) << qPrintable(*failure);
    EXPECT_LT(failure->size(), 450) << qPrintable(*failure);
    EXPECT_EQ(temporary_files(tmp.path()), QStringList());
    EXPECT_FALSE(QFileInfo::exists(destination));
}

} // namespace
