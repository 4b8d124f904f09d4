#include "support/printers.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/chapter_media.h"
#include "support/conditions.h"
#include "support/passing_runner.h"
#include "common/error.h"
#include "split/split_plan.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"
#include "jobs/job_engine.h"
#include "jobs/job_progress.h"
#include "jobs/typed_settings.h"
#include "split/trim_batch.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>

using namespace mirdavel;
using namespace mirdavel::split;
using test_support::EventRecorder;

namespace {

// The real runner, counting the outputs of each ffmpeg run that writes media.
class CountingRunner final : public test_support::PassingRunner {
public:
    tools::FinishedRun run_ffmpeg(const QStringList &args, const tools::RunOutputs &outputs,
                                  const tools::MediaClock &clock = {}) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_runs.push_back(outputs.kind == tools::RunOutputs::Kind::Files ? outputs.files.size() : 1);
        }
        return real().run_ffmpeg(args, outputs, clock);
    }
    // The outputs of each run, sorted (threads run in any order).
    std::vector<qsizetype> runs() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<qsizetype> sorted = m_runs;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        return sorted;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<qsizetype> m_runs;
};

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
    QStringList run(const QStringList &sources, int threads = 1)
    {
        jobs::EngineHooks hooks = engine_hooks(sources);
        {
            jobs::JobEngine engine(events.channel, hooks);
            EXPECT_TRUE(engine.start(jobs::job_settings(params), threads, jobs::JobKind::TrimOnly));
            EXPECT_TRUE(engine.wait_for_threads(60000));
        }
        QStringList logs = events.logs();
        if (!logs.isEmpty() && logs.last().startsWith(QStringLiteral("处理结束：")))
            summary = logs.takeLast();
        return logs;
    }

    jobs::EngineHooks engine_hooks(const QStringList &sources)
    {
        jobs::EngineHooks hooks;
        if (runner)
            hooks.runner = runner;
        hooks.source_items = [sources] { return sources; };
        // Posted work runs at once: here it only records.
        hooks.post_to_ui = [](int, std::function<void()> work) { work(); };
        hooks.reset_ui = [] {};
        hooks.open_directory = [this](const QString &folder) {
            std::lock_guard lock(m_mutex);
            opened << folder;
        };
        return hooks;
    }

    // The file a trim of `source` writes when cut in a run of its own.
    static QString trimmed_alone(const QString &source, const QString &out, double head, double tail)
    {
        const tools::MediaFacts facts = tools::probe_media(source);
        const TrimWindow window = compute_trim_window(facts.duration, head, tail);
        tools::run_ffmpeg_cut(tools::real_runner(), {source, facts.side_tracks}, out, window.start, window.end);
        return out;
    }

    std::mutex m_mutex;
    QString summary;

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
    EventRecorder events;
    jobs::ParamSnapshot params;
    QStringList opened;
    const tools::Runner *runner = nullptr;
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
    const QStringList logs = run({broken, good});
    ASSERT_EQ(logs.size(), 3);
    EXPECT_TRUE(logs[1].startsWith(QStringLiteral(
        "[FAIL] broken.mp3: 无法读取这个文件：它不是媒体文件，或已损坏\nffprobe 执行失败（退出码 1）："))) << qPrintable(logs[1]);
    EXPECT_EQ(logs[2], QStringLiteral("[OK] good.mp3 -> good_trim.mp3"));

    // Every file failing still opens the folder.
    events.drain();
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

// The copies of the files a worker takes share a run, and each output is
// the one its own run writes: the same bytes for MP3, the same frames and
// samples for Matroska (which writes random ids).
TEST_F(TrimBatch, CopiesShareARunAndWriteWhatTheirOwnRunsWrite)
{
    const CountingRunner counting;
    runner = &counting;
    const QStringList sources = {place("Talk.MP3", QStringLiteral("a/Talk.MP3")), place("Clip.mkv", QStringLiteral("b/Clip.mkv")),
                                 place("Talk.MP3", QStringLiteral("b/Other.mp3"))};
    // No head: a copy of the video would begin at the keyframe before one.
    params.trim_head_entry = QStringLiteral("0");
    params.trim_tail_entry = QStringLiteral("0.5");
    const QStringList logs = run(sources);
    EXPECT_EQ(logs, (QStringList{QStringLiteral("[仅裁剪] 片头 0.0s, 片尾 0.5s"),
                                 QStringLiteral("[OK] Talk.MP3 -> Talk_trim.mp3"),
                                 QStringLiteral("[OK] Clip.mkv -> Clip_trim.mkv"),
                                 QStringLiteral("[OK] Other.mp3 -> Other_trim.mp3")}));
    EXPECT_EQ(counting.runs(), std::vector<qsizetype>{3});
    const QString out = tmp.filePath(QStringLiteral("a/trim_output"));
    const QString alone = tmp.filePath(QStringLiteral("alone"));
    const QStringList names = {QStringLiteral("Talk_trim.mp3"), QStringLiteral("Clip_trim.mkv"), QStringLiteral("Other_trim.mp3")};
    for (qsizetype k = 0; k < sources.size(); ++k) {
        const QString mine = QDir(out).filePath(names[k]);
        const QString theirs = trimmed_alone(sources[k], QDir(alone).filePath(names[k]), 0.0, 0.5);
        if (mine.endsWith(QStringLiteral(".mp3"))) {
            EXPECT_EQ(test_support::file_bytes(mine), test_support::file_bytes(theirs)) << qPrintable(mine);
        } else {
            EXPECT_EQ(test_support::video_framemd5(mine), test_support::video_framemd5(theirs));
            EXPECT_EQ(test_support::audio_samples(mine), test_support::audio_samples(theirs));
        }
    }
    EXPECT_EQ(test_support::temporary_files(out), QStringList());

    // Two workers take a group each.
    const CountingRunner two;
    runner = &two;
    params.out_entry = tmp.filePath(QStringLiteral("two"));
    run(sources + QStringList{place("Talk.MP3", QStringLiteral("c/Third.mp3"))}, 2);
    EXPECT_EQ(two.runs(), (std::vector<qsizetype>{2, 2}));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("two/trim_output"))).size(), 4);
}

// A file whose run fails among others fails alone, with the message its
// own run gives; the others are written, and the lines keep the list order.
TEST_F(TrimBatch, AFailingFileAmongOthersFailsAloneWithItsOwnMessage)
{
    const CountingRunner counting;
    runner = &counting;
    const QString bad = place("Talk.MP3", QStringLiteral("Bad.unknown"));
    const QStringList sources = {place("Talk.MP3", QStringLiteral("First.mp3")), bad,
                                 place("Talk.MP3", QStringLiteral("Last.mp3"))};
    QString own;
    try {
        // Into the name the batch gives it, which its message names.
        trimmed_alone(bad, tmp.filePath(QStringLiteral("trim_output/Bad_trim.unknown")), 0.0, 0.0);
        ADD_FAILURE() << "the cut alone did not fail";
    } catch (const Error &failure) {
        own = failure.message();
    }
    const QStringList logs = run(sources);
    const QRegularExpression address(QStringLiteral("@ 0x[0-9a-f]+"));
    const QStringList expected = {QStringLiteral("[仅裁剪] 片头 0.0s, 片尾 0.0s"),
                                  QStringLiteral("[OK] First.mp3 -> First_trim.mp3"),
                                  QStringLiteral("[FAIL] Bad.unknown: ") + QString(own).replace(address, QStringLiteral("@")),
                                  QStringLiteral("[OK] Last.mp3 -> Last_trim.mp3")};
    QStringList seen;
    for (const QString &line : logs)
        seen << QString(line).replace(address, QStringLiteral("@"));
    EXPECT_EQ(seen, expected);
    // The shared run, then each file in its own.
    EXPECT_EQ(counting.runs(), (std::vector<qsizetype>{3, 1, 1, 1}));
    const QString out = tmp.filePath(QStringLiteral("trim_output"));
    EXPECT_EQ(test_support::file_names(out), (QStringList{QStringLiteral("First_trim.mp3"), QStringLiteral("Last_trim.mp3")}));
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
    EXPECT_TRUE(summary.startsWith(QStringLiteral("处理结束：成功 2 个文件，跳过 0 个，失败 1 个，已停止 0 个；共 2 个片段；")))
        << qPrintable(summary);
}

// Copies whose shared run's statistics fall short are each cut again
// alone, where each is judged by its own run: ffmpeg's closing time (that
// of the copy that got furthest) far short of the longest window, or a copy
// without packets (whatever its bytes, of a source of none, say). Only a
// stand-in ffmpeg reports such statistics with such sources.
TEST_F(TrimBatch, CopiesOfARunWhoseStatisticsFallShortAreCutAgainAlone)
{
    const struct {
        const char *name;
        const char *key;
        const char *value;
        QString line;
    } cases[] = {
        {"far short", "WRITTEN_US", "1000000",
         QStringLiteral("[FAIL] %1.mp3: 片段“%1_trim.mp3”只写入 1.000 秒，应有约 6.000 秒（源文件的内容可能不完整）")},
        {"no packets", "MUXED_PACKETS", "0", QStringLiteral("[OK] %1.mp3 -> %1_trim.mp3")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        test_support::FakeTools fake;
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"6"}})");
        fake.answer("FFMPEG", c.key, c.value);
        QStringList sources;
        for (const char *name : {"a", "b"})
            sources << test_support::touch_file(dir.filePath(QString::fromUtf8(name) + QStringLiteral(".mp3")));
        events.drain();
        const QStringList logs = run(sources);
        for (const char *name : {"a", "b"})
            EXPECT_TRUE(logs.contains(c.line.arg(QString::fromUtf8(name)))) << qPrintable(logs.join(u'\n'));
        const QList<QStringList> calls = fake.calls();
        EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                                [&](const QStringList &call) { return call.first() == fake.ffmpeg(); }),
                  3);
    }
}

// A source that holds less media than its header says writes a piece far
// short of its window in the shared run: the tool's words that the source
// ended early, or an output with fewer bytes than its share of its source,
// send every copy of the run to a run of its own, where the short one fails
// by its own statistics and the others are written.
struct CutShortCase {
    const char *name;
    const char *source; // made from a 12 s file, keeping `kept` of its bytes
    double kept;
    const char *head;
};

void PrintTo(const CutShortCase &c, std::ostream *os) { *os << c.name; }

class CutShortAmongOthers : public TrimBatch, public ::testing::WithParamInterface<CutShortCase> {};

TEST_P(CutShortAmongOthers, IsCutAgainAloneAndFailsWhileTheOthersAreWritten)
{
    const CutShortCase &c = GetParam();
    const QString name = QString::fromUtf8(c.source);
    const QString whole = tmp.filePath(QStringLiteral("whole.") + QFileInfo(name).suffix());
    test_support::make_audio(whole, 12.0);
    const QString cut_short = tmp.filePath(name);
    {
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(cut_short);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(static_cast<qint64>(static_cast<double>(in.size()) * c.kept)));
    }
    const QString first = tmp.filePath(QStringLiteral("First.mp3"));
    test_support::make_audio(first, 12.0);
    const QString last = tmp.filePath(QStringLiteral("Last.mp3"));
    QFile::copy(first, last);
    const CountingRunner counting;
    runner = &counting;
    params.trim_head_entry = QString::fromUtf8(c.head);
    const QStringList logs = run({first, cut_short, last});
    ASSERT_EQ(logs.size(), 4) << qPrintable(logs.join(u'\n'));
    EXPECT_EQ(logs[1], QStringLiteral("[OK] First.mp3 -> First_trim.mp3"));
    const QString stem = QFileInfo(name).completeBaseName();
    EXPECT_TRUE(logs[2].startsWith(QStringLiteral("[FAIL] %1: 片段“%2_trim.%3”只写入 ")
                                       .arg(name, stem, QFileInfo(name).suffix())))
        << qPrintable(logs[2]);
    EXPECT_EQ(logs[3], QStringLiteral("[OK] Last.mp3 -> Last_trim.mp3"));
    EXPECT_EQ(counting.runs(), (std::vector<qsizetype>{3, 1, 1, 1}));
    const QString out = tmp.filePath(QStringLiteral("trim_output"));
    EXPECT_EQ(test_support::file_names(out), (QStringList{QStringLiteral("First_trim.mp3"), QStringLiteral("Last_trim.mp3")}));
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
}

INSTANTIATE_TEST_SUITE_P(
    Table, CutShortAmongOthers,
    ::testing::Values(
        // The MP3 demuxer says that the file is shorter than its header.
        CutShortCase{"mp3_the_tool_says_so", "Part.mp3", 0.25, "0"},
        // Matroska says nothing a crashed recording would not say too. Its
        // sound ends near 6 s: the copy's bytes, under a third of its
        // share, tell.
        CutShortCase{"mka_its_bytes_tell", "Cut.mka", 0.5, "5"}),
    [](const ::testing::TestParamInfo<CutShortCase> &info) { return std::string(info.param.name); });

} // namespace
