#include "support/printers.h"

#include "support/conditions.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/passing_runner.h"

#include "common/error.h"
#include "jobs/job_engine.h"
#include "jobs/typed_settings.h"
#include "tools/dry_runner.h"
#include "tools/tool_runs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

using namespace mirdavel;
using test_support::EventRecorder;

// Fast mode's fixed seconds over several files that need no probe of their
// own: their segment runs share ffmpeg runs.
namespace {

// The real runner, recording each media-writing run: its command as built
// and how many sources' segment runs it carries.
class RecordingRunner final : public test_support::PassingRunner {
public:
    tools::FinishedRun run_ffmpeg(const QStringList &args, const tools::RunOutputs &outputs,
                                  const tools::MediaClock &clock = {}) const override
    {
        {
            std::lock_guard lock(m_mutex);
            m_commands << args;
            m_runs.push_back(outputs.kind == tools::RunOutputs::Kind::SegmentSets ? outputs.files.size() : 1);
        }
        return real().run_ffmpeg(args, outputs, clock);
    }
    // The sources of each run, largest first (threads run in any order).
    std::vector<qsizetype> runs() const
    {
        std::lock_guard lock(m_mutex);
        std::vector<qsizetype> sorted = m_runs;
        std::sort(sorted.begin(), sorted.end(), std::greater<>());
        return sorted;
    }
    QList<QStringList> commands() const
    {
        std::lock_guard lock(m_mutex);
        return m_commands;
    }

private:
    mutable std::mutex m_mutex;
    mutable std::vector<qsizetype> m_runs;
    mutable QList<QStringList> m_commands;
};

class SharedSegments : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("tone.mp3")), 5.0);
        test_support::make_video(media->filePath(QStringLiteral("clip.mkv")), 5.0);
    }
    static void TearDownTestSuite() { delete media; }

    void SetUp() override
    {
        params.seconds_entry = QStringLiteral("2");
        params.split_method = split::SplitMethod::FixedSeconds;
        params.fast_mode_var = 1;
        params.open_folder_var = 0;
        // The pieces are compared with the segment muxer's own; the tags'
        // runs have a test of their own.
        params.piece_tags_var = 0;
    }

    QString place(const char *name, const QString &as) const
    {
        const QString target = tmp.filePath(as);
        QDir().mkpath(QFileInfo(target).absolutePath());
        EXPECT_TRUE(QFile::copy(media->filePath(QString::fromUtf8(name)), target));
        return target;
    }

    jobs::EngineHooks hooks_for(const QStringList &sources, const tools::Runner *runner)
    {
        jobs::EngineHooks hooks;
        hooks.runner = runner;
        hooks.source_items = [sources] { return sources; };
        hooks.post_to_ui = [](int, std::function<void()> work) { work(); };
        hooks.reset_ui = [] {};
        hooks.open_directory = [](const QString &) {};
        return hooks;
    }

    // Runs a split job over `sources` and returns its log without the
    // closing summary line.
    QStringList run(const QStringList &sources, const tools::Runner &runner, int threads = 1)
    {
        EventRecorder recorder;
        {
            jobs::JobEngine engine(recorder.channel, hooks_for(sources, &runner));
            EXPECT_TRUE(engine.start(jobs::job_settings(params), threads));
            EXPECT_TRUE(engine.wait_for_threads(60000));
        }
        QStringList logs = recorder.logs();
        if (!logs.isEmpty() && logs.last().startsWith(QStringLiteral("处理结束：")))
            summary = logs.takeLast();
        return logs;
    }

    // The pieces `source` gets from a segment run of its own, in `out`.
    static QStringList pieces_alone(const QString &source, const QString &out)
    {
        const QString stem = QFileInfo(source).completeBaseName();
        const QString pattern = QDir(out).filePath(stem + QStringLiteral("_part%05d.") + QFileInfo(source).suffix());
        tools::run_ffmpeg_segment_fixed_time(tools::real_runner(), source, pattern, 2.0);
        return test_support::file_names(out);
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
    jobs::ParamSnapshot params;
    QString summary;
};

bool same_piece(const QString &mine, const QString &theirs)
{
    if (mine.endsWith(QStringLiteral(".mp3")))
        return test_support::file_bytes(mine) == test_support::file_bytes(theirs);
    return test_support::video_framemd5(mine) == test_support::video_framemd5(theirs);
}

// Each source's pieces are those its own run writes: the same bytes, the
// same frames, its own tags; a worker's files go in one run, and two
// workers take a group each.
TEST_F(SharedSegments, FilesSharingARunGetThePiecesTheirOwnRunsWrite)
{
    const QStringList sources = {place("tone.mp3", QStringLiteral("in/a.mp3")),
                                 place("clip.mkv", QStringLiteral("in/b.mkv")),
                                 place("tone.mp3", QStringLiteral("in/c.mp3"))};
    // A tag of its own on the last source, which must not take the first's.
    const QString tagged = tmp.filePath(QStringLiteral("tagged.mp3"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ffmpeg"),
                                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"),
                                 sources[2], QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-metadata"),
                                 QStringLiteral("title=Third"), tagged}),
              0);
    ASSERT_TRUE(QFile::remove(sources[2]) && QFile::rename(tagged, sources[2]));
    const RecordingRunner recording;
    const QStringList logs = run(sources, recording);
    EXPECT_EQ(recording.runs(), std::vector<qsizetype>{3});
    EXPECT_EQ(logs.filter(QStringLiteral("成功处理")).size(), 3) << qPrintable(logs.join(u'\n'));
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    QStringList expected;
    for (const QString &source : sources) {
        const QString alone = tmp.filePath(QStringLiteral("alone/") + QFileInfo(source).fileName());
        for (const QString &piece : pieces_alone(source, alone)) {
            expected << piece;
            EXPECT_TRUE(same_piece(QDir(out).filePath(piece), QDir(alone).filePath(piece))) << qPrintable(piece);
        }
    }
    QStringList written = test_support::file_names(out);
    written.sort();
    expected.sort();
    EXPECT_EQ(written, expected);
    EXPECT_EQ(test_support::temporary_files(out), QStringList());

    const RecordingRunner two;
    params.out_entry = tmp.filePath(QStringLiteral("two"));
    run(sources + QStringList{place("tone.mp3", QStringLiteral("in/d.mp3"))}, two, 2);
    EXPECT_EQ(two.runs(), (std::vector<qsizetype>{2, 2}));
}

// With tags, the files' re-tag runs are shared too: one run after the
// shared segment run, and each piece has its own file's tags.
TEST_F(SharedSegments, TheirTagRunsAreSharedAndEachPieceKeepsItsOwnTags)
{
    params.piece_tags_var = 1;
    const QStringList sources = {place("tone.mp3", QStringLiteral("in/a.mp3")),
                                 place("tone.mp3", QStringLiteral("in/b.mp3")),
                                 place("clip.mkv", QStringLiteral("in/c.mkv"))};
    const RecordingRunner recording;
    const QStringList logs = run(sources, recording);
    EXPECT_EQ(logs.filter(QStringLiteral("成功处理")).size(), 3) << qPrintable(logs.join(u'\n'));
    const QList<QStringList> commands = recording.commands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_TRUE(commands[1].contains(QStringLiteral("-copyts"))) << qPrintable(commands[1].join(u' '));
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    for (const QString &piece : test_support::file_names(out)) {
        const QString path = QDir(out).filePath(piece);
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("format_tags=title,track"), QStringLiteral("-of"),
                                                QStringLiteral("compact=p=0:nk=1"), path});
        ASSERT_TRUE(probe.waitForFinished(-1));
        const QString tags = QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
        const QString number = QString::number(piece.section(QStringLiteral("_part"), 1).section(u'.', 0, 0).toInt());
        EXPECT_TRUE(tags.contains(QFileInfo(piece).completeBaseName())) << qPrintable(piece + u' ' + tags);
        EXPECT_TRUE(tags.contains(number + QStringLiteral("/3"))) << qPrintable(piece + u' ' + tags);
    }
    EXPECT_EQ(test_support::file_names(out).size(), 9);
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
}

// A file whose source cannot be read fails once, with the message its own
// run gives; the others' pieces are written whole, and the lines keep the
// list order.
TEST_F(SharedSegments, AFailingFileAmongOthersFailsOnceWithItsOwnMessage)
{
    const QString bad = tmp.filePath(QStringLiteral("in/bad.mp3"));
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    QFile junk(bad);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    const QStringList sources = {place("tone.mp3", QStringLiteral("in/first.mp3")), bad,
                                 place("tone.mp3", QStringLiteral("in/last.mp3"))};
    QString own;
    try {
        pieces_alone(bad, tmp.filePath(QStringLiteral("in/split_output")));
        ADD_FAILURE() << "the run alone did not fail";
    } catch (const Error &failure) {
        own = failure.message();
    }
    const RecordingRunner recording;
    const QRegularExpression address(QStringLiteral("@ 0x[0-9a-f]+"));
    QStringList seen;
    for (const QString &line : run(sources, recording))
        seen << QString(line).replace(address, QStringLiteral("@"));
    const QStringList failures = seen.filter(QStringLiteral("处理失败"));
    EXPECT_EQ(failures, QStringList{QStringLiteral("处理失败 [bad.mp3]: ") + QString(own).replace(address, QStringLiteral("@"))});
    EXPECT_EQ(seen.filter(QStringLiteral("成功处理")),
              (QStringList{QStringLiteral("成功处理: first.mp3"), QStringLiteral("成功处理: last.mp3")}));
    // The shared run, then each file in a run of its own.
    EXPECT_EQ(recording.runs(), (std::vector<qsizetype>{3, 1, 1, 1}));
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    for (const QString &source : {sources[0], sources[2]}) {
        const QString alone = tmp.filePath(QStringLiteral("alone/") + QFileInfo(source).fileName());
        for (const QString &piece : pieces_alone(source, alone))
            EXPECT_TRUE(same_piece(QDir(out).filePath(piece), QDir(alone).filePath(piece))) << qPrintable(piece);
    }
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
    EXPECT_TRUE(summary.contains(QStringLiteral("成功 2 个文件，跳过 0 个，失败 1 个，已停止 0 个"))) << qPrintable(summary);
}

// A source that holds less than its header says makes ffmpeg say so for
// the whole shared run, without telling whose: every file runs again
// alone, the cut-short one fails as truncated, the others keep their own
// runs' pieces.
TEST_F(SharedSegments, ACutShortSourceAmongOthersFailsAloneAndTheOthersAreWhole)
{
    const QString whole = tmp.filePath(QStringLiteral("whole.mp3"));
    test_support::make_audio(whole, 12.0);
    const QString half = tmp.filePath(QStringLiteral("in/half.mp3"));
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    {
        QFile in(whole);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(half);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(in.size() / 2));
    }
    const QStringList sources = {place("tone.mp3", QStringLiteral("in/first.mp3")), half,
                                 place("tone.mp3", QStringLiteral("in/last.mp3"))};
    const RecordingRunner recording;
    const QStringList logs = run(sources, recording);
    EXPECT_EQ(logs.filter(QStringLiteral("成功处理")),
              (QStringList{QStringLiteral("成功处理: first.mp3"), QStringLiteral("成功处理: last.mp3")}))
        << qPrintable(logs.join(u'\n'));
    const QStringList failures = logs.filter(QStringLiteral("处理失败"));
    ASSERT_EQ(failures.size(), 1) << qPrintable(logs.join(u'\n'));
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("处理失败 [half.mp3]: ")) && failures[0].contains(QStringLiteral("源文件的内容可能不完整")))
        << qPrintable(failures[0]);
    EXPECT_EQ(recording.runs(), (std::vector<qsizetype>{3, 1, 1, 1}));
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    for (const QString &source : {sources[0], sources[2]}) {
        const QString alone = tmp.filePath(QStringLiteral("alone/") + QFileInfo(source).fileName());
        for (const QString &piece : pieces_alone(source, alone))
            EXPECT_TRUE(same_piece(QDir(out).filePath(piece), QDir(alone).filePath(piece))) << qPrintable(piece);
    }
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
}

// A file whose own output in the shared run lists no whole piece runs
// again alone, so that its failure is its own run's; the others keep what
// the shared run wrote them. Only a stand-in ffmpeg lists a piece without
// length for one source of a run.
TEST_F(SharedSegments, AFileWhoseListShowsNoWholePieceRunsAgainAlone)
{
    test_support::FakeTools fake;
    fake.answer("FFMPEG", "EMPTY_PIECES_OF", "b_part");
    QStringList sources;
    for (const char *name : {"a", "b", "c"})
        sources << test_support::touch_file(tmp.filePath(QStringLiteral("in/%1.mp3").arg(QString::fromUtf8(name))));
    const QStringList logs = run(sources, tools::real_runner());
    EXPECT_EQ(logs.filter(QStringLiteral("成功处理")),
              (QStringList{QStringLiteral("成功处理: a.mp3"), QStringLiteral("成功处理: c.mp3")}))
        << qPrintable(logs.join(u'\n'));
    EXPECT_EQ(logs.filter(QStringLiteral("处理失败")),
              QStringList{QStringLiteral("处理失败 [b.mp3]: 片段“b_part00001.mp3”没有写入任何音频或视频内容")});
    QList<QStringList> runs;
    for (const QStringList &call : fake.calls()) {
        if (call.first() == fake.ffmpeg())
            runs << call;
    }
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].count(QStringLiteral("-i")), 3);
    EXPECT_EQ(runs[1].count(QStringLiteral("-i")), 1);
    EXPECT_TRUE(runs[1].contains(sources[1]));
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    EXPECT_EQ(test_support::file_names(out).filter(QStringLiteral("_part")),
              (QStringList{QStringLiteral("a_part00001.mp3"), QStringLiteral("c_part00001.mp3")}));
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
}

// The dry run shows the shared runs as the job runs them.
TEST_F(SharedSegments, TheDryRunShowsTheSharedRuns)
{
    const QStringList sources = {place("tone.mp3", QStringLiteral("in/a.mp3")),
                                 place("tone.mp3", QStringLiteral("in/b.mp3")),
                                 place("tone.mp3", QStringLiteral("in/c.mp3"))};
    QList<QStringList> shown;
    const tools::DryRunner dry([&shown](const QStringList &command) { shown << command; });
    run(sources, dry);
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("in/split_output"))), QStringList());
    const RecordingRunner recording;
    run(sources, recording);
    EXPECT_EQ(shown, recording.commands());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.first().count(QStringLiteral("-i")), 3);
}

} // namespace
