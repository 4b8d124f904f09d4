/*
 * Runs trim-only jobs through the job engine and checks what they log, write and open. A test
 * places its sources in a temporary folder, sets the parameters it needs and calls run, which
 * waits for the job's threads before it reads the recorded events. Most of the cutting is done on
 * real media, so durations are compared within a tolerance while log lines are compared as text.
 */
#include "support/printers.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/chapter_media.h"
#include "jobs/job_engine.h"
#include "jobs/job_progress.h"
#include "jobs/typed_settings.h"
#include "split/trim_batch.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace mirdavel;
using namespace mirdavel::split;
using test_support::EventRecorder;

namespace {

class TrimBatch : public ::testing::Test {
protected:
    // The sources are made once for the suite. Tests get copies of them through place, so one test
    // cannot spoil the media of the next.
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("Talk.MP3")), 6.0);
        test_support::make_video(media->filePath(QStringLiteral("Clip.mkv")), 6.0);
    }
    static void TearDownTestSuite() { delete media; }

    // Creates the parent folders first, so `as` may hold one, as in "a/Talk.MP3". QFile::copy does
    // not overwrite, so the name must be new within the test.
    QString place(const char *name, const QString &as) const
    {
        const QString target = tmp.filePath(as);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(media->filePath(QString::fromUtf8(name)), target);
        return target;
    }

    // Runs the batch as the window does, as a job of one worker, and
    // returns its log without the closing summary line.
    QStringList run(const QStringList &sources)
    {
        jobs::EngineHooks hooks;
        hooks.source_items = [sources] { return sources; };
        // Posted work runs at once: here it only records.
        hooks.post_to_ui = [](int, std::function<void()> work) { work(); };
        hooks.reset_ui = [] {};
        hooks.open_directory = [this](const QString &folder) {
            std::lock_guard lock(m_mutex);
            opened << folder;
        };
        {
            // The inner scope destroys the engine before the log is read, while the recorder, a
            // fixture member, outlives it.
            jobs::JobEngine engine(events.channel, hooks);
            // A single worker keeps the log lines in source order, which the exact list
            // comparisons rely on.
            EXPECT_TRUE(engine.start(jobs::job_settings(params), 1, jobs::JobKind::TrimOnly));
            EXPECT_TRUE(engine.wait_for_threads(60000));
        }
        // The recorder keeps everything since the test began, so a second run in one test also
        // returns the lines of the first.
        QStringList logs = events.logs();
        if (!logs.isEmpty() && logs.last().startsWith(QStringLiteral("处理结束：")))
            summary = logs.takeLast();
        return logs;
    }

    std::mutex m_mutex;
    QString summary;

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
    EventRecorder events;
    // Left untouched, these cut nothing from either end, put the output beside the first source
    // and open the folder afterwards.
    jobs::ParamSnapshot params;
    QStringList opened;
};

// With no output folder set, both results go to trim_output beside the first source, although the
// second lies in folder b. The suffix is lowered on the way: Talk.MP3 gives Talk_trim.mp3.
TEST_F(TrimBatch, NoTrimCopiesWholeFilesIntoOneFolder)
{
    const QString talk = place("Talk.MP3", QStringLiteral("a/Talk.MP3"));
    const QString clip = place("Clip.mkv", QStringLiteral("b/Clip.mkv"));
    EXPECT_EQ(run({talk, clip}),
              (QStringList{QStringLiteral("[仅裁剪] 片头 0.0s, 片尾 0.0s"),
                           QStringLiteral("[OK] Talk.MP3 -> Talk_trim.mp3"),
                           QStringLiteral("[OK] Clip.mkv -> Clip_trim.mkv")}));
    const QString out = tmp.filePath(QStringLiteral("a/trim_output"));
    EXPECT_EQ(test_support::file_names(out), (QStringList{QStringLiteral("Clip_trim.mkv"), QStringLiteral("Talk_trim.mp3")}));
    EXPECT_NEAR(test_support::media_duration(out + QStringLiteral("/Talk_trim.mp3")),
                test_support::media_duration(talk), 0.03);
    EXPECT_NEAR(test_support::media_duration(out + QStringLiteral("/Clip_trim.mkv")), 6.0, 0.1);
    EXPECT_EQ(opened, QStringList{out});
    EXPECT_TRUE(summary.startsWith(QStringLiteral("处理结束：成功 2 个文件，跳过 0 个，失败 0 个，已停止 0 个；共 2 个片段；")));
    EXPECT_EQ(events.statuses(), (QStringList{QStringLiteral("正在处理 2 个文件"), QStringLiteral("处理完成")}));
    // Each file fills its half of the bar as it is cut (the bar is posted
    // once it moved half a point, so one value lies that near the middle);
    // the completion shows it full.
    const std::vector<double> bar = events.progress();
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_TRUE(std::any_of(bar.begin(), bar.end(), [](double value) {
        return std::abs(value - 50.0) <= jobs::JobProgress::LEAST_MOVE;
    }));
    EXPECT_EQ(bar.back(), 100.0);
}

// Precise mode changes the containers, mp3 to m4a and mkv to mp4. Of the 6 seconds, 1.5 go at the
// head and 1 at the tail, which leaves about 3.5.
TEST_F(TrimBatch, PreciseModeReencodesHeadAndTailAway)
{
    const QString talk = place("Talk.MP3", QStringLiteral("Talk.MP3"));
    const QString clip = place("Clip.mkv", QStringLiteral("Clip.mkv"));
    params.precise_mode_var = 1;
    params.trim_head_entry = QStringLiteral("1.5");
    params.trim_tail_entry = QStringLiteral("1");
    // The blanks around the path must not become part of the folder name; the output is looked up
    // without them.
    params.out_entry = QStringLiteral("  %1  ").arg(tmp.filePath(QStringLiteral("out")));
    params.open_folder_var = 0;
    EXPECT_EQ(run({talk, clip}),
              (QStringList{QStringLiteral("[仅裁剪] 片头 1.5s, 片尾 1.0s"),
                           QStringLiteral("[OK] Talk.MP3 -> Talk_trim.m4a"),
                           QStringLiteral("[OK] Clip.mkv -> Clip_trim.mp4")}));
    const QString out = tmp.filePath(QStringLiteral("out/trim_output"));
    EXPECT_EQ(test_support::stream_codecs(out + QStringLiteral("/Clip_trim.mp4")),
              (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));
    EXPECT_NEAR(test_support::media_duration(out + QStringLiteral("/Clip_trim.mp4")),
                test_support::media_duration(clip) - 2.5, 0.05);
    EXPECT_TRUE(opened.isEmpty());
}

// An MP4 with a chapter list holds it in a text track as well; its sample
// that began before the head would pull the copy's start back to it.
TEST_F(TrimBatch, ACopiedMp4WithChaptersBeginsAtItsHead)
{
    const QString film = tmp.filePath(QStringLiteral("Film.mp4"));
    test_support::make_chaptered(film, 9.0, test_support::sample_chapters());
    // Six seconds lies inside the third sample chapter, 5.5 to 9.0, so that chapter's text sample
    // begins half a second before the head. A correct copy lasts 9 - 6 = 3 seconds; one pulled
    // back to 5.5 would last about 3.5 and miss the tolerance.
    params.trim_head_entry = QStringLiteral("6");
    run({film});
    const QString trimmed = tmp.filePath(QStringLiteral("trim_output/Film_trim.mp4"));
    EXPECT_NEAR(test_support::media_duration(trimmed), 3.0, 0.1);
}

TEST_F(TrimBatch, FailuresAreLoggedAndTheBatchGoesOn)
{
    const QString broken = tmp.filePath(QStringLiteral("broken.mp3"));
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not audio");
    file.close();
    const QString good = place("Talk.MP3", QStringLiteral("good.mp3"));
    // The broken file comes first, so the success of the second shows that a failure does not stop
    // the batch.
    const QStringList logs = run({broken, good});
    ASSERT_EQ(logs.size(), 3);
    EXPECT_TRUE(logs[1].startsWith(QStringLiteral("[FAIL] broken.mp3: ffprobe 执行失败（退出码 1）："))) << qPrintable(logs[1]);
    EXPECT_EQ(logs[2], QStringLiteral("[OK] good.mp3 -> good_trim.mp3"));

    // Every file failing still opens the folder.
    events.drain();
    // Without this the folder opened by the first run would still be in the list compared below.
    opened.clear();
    run({broken});
    EXPECT_EQ(opened, QStringList{tmp.filePath(QStringLiteral("trim_output"))});
}

// The source is not created, as the fake ffprobe answers for it with 6 seconds. Head 4 and tail 2
// add up to exactly that, the boundary case where nothing is left to cut.
TEST_F(TrimBatch, EmptyWindowIsSkippedWithoutARun)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"6"}})");
    params.trim_head_entry = QStringLiteral("4");
    params.trim_tail_entry = QStringLiteral("2");
    EXPECT_EQ(run({tmp.filePath(QStringLiteral("x.mp3"))}).last(),
              QStringLiteral("[跳过] x.mp3: 去除片头片尾后没有剩余内容"));
    ASSERT_EQ(fake.calls().size(), 1); // the probe alone
    EXPECT_EQ(fake.calls().first().first(), fake.ffprobe());
}

// Both sources would become Talk_trim.mp3 in the same folder. The second gets its number before
// the "_trim" part, so neither output replaces the other.
TEST_F(TrimBatch, TwinsInOneFolderKeepTheirOutputs)
{
    const QString first = place("Talk.MP3", QStringLiteral("a/Talk.mp3"));
    const QString second = place("Talk.MP3", QStringLiteral("b/Talk.mp3"));
    const QStringList logs = run({first, second});
    EXPECT_TRUE(logs.contains(QStringLiteral("[OK] Talk.mp3 -> Talk (2)_trim.mp3")));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("a/trim_output"))),
              (QStringList{QStringLiteral("Talk (2)_trim.mp3"), QStringLiteral("Talk_trim.mp3")}));
}

// A plain file stands where the parent of trim_output should be, so the folder cannot be made. The
// log then holds the opening line and the reason, with no line for the source, and no folder is
// opened.
TEST_F(TrimBatch, UncreatableFolderEndsTheBatchWithAReason)
{
    QFile blocker(tmp.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    params.out_entry = tmp.filePath(QStringLiteral("file"));
    const QStringList logs = run({place("Talk.MP3", QStringLiteral("t.mp3"))});
    ASSERT_EQ(logs.size(), 2);
    EXPECT_TRUE(logs[1].startsWith(QStringLiteral("[仅裁剪] 无法创建输出文件夹: "))) << qPrintable(logs[1]);
    EXPECT_TRUE(opened.isEmpty());
}

} // namespace
