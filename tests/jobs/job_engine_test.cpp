#include "support/passing_runner.h"
#include "support/printers.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/chapter_media.h"
#include "common/error.h"
#include "jobs/estimate.h"
#include "jobs/job_engine.h"
#include "jobs/typed_settings.h"
#include "split/file_processor.h"
#include "jobs/job_time.h"
#include "tools/dry_runner.h"
#include "tools/runner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <thread>
#include <tuple>

using namespace mirdavel;
using namespace mirdavel::jobs;
using test_support::EventRecorder;
using test_support::FakeTools;

namespace {

// A gate that holds the workers' files until the test opens it.
class Gate {
public:
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        --m_waiting;
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    int waiting()
    {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_waiting = 0;
};

// Runs work on the main thread after a delay, as long as `context` lives.
void post_to(QObject &context, int delay_ms, std::function<void()> work)
{
    QMetaObject::invokeMethod(
        &context, [&context, delay_ms, work] { QTimer::singleShot(delay_ms, &context, work); },
        Qt::QueuedConnection);
}

// What a job counted, in the order its summary line names them: files
// done, skipped, failed and stopped, and the pieces written.
std::array<std::int64_t, 5> counted(const JobEngine &engine)
{
    const JobCounts c = engine.current_job()->counts();
    return {c.ok, c.skipped, c.failed, c.stopped, c.pieces};
}

bool is_summary(const QString &line)
{
    return line.startsWith(QStringLiteral("处理结束："));
}

const QString STOPPING = QStringLiteral("正在停止：等待运行中的片段完成（再次停止则立即结束）");

// An engine with everything its owner would give it, recorded.
class Engine : public ::testing::Test {
protected:
    void SetUp() override
    {
        EngineHooks hooks;
        hooks.source_items = [this] {
            std::lock_guard lock(m_mutex);
            if (sources_fail)
                throw Error(QStringLiteral("列表读取失败"));
            return sources;
        };
        hooks.post_to_ui = [this](int delay_ms, std::function<void()> work) {
            {
                std::lock_guard lock(m_mutex);
                delayed_posts += delay_ms > 0 ? 1 : 0;
            }
            post_to(ui_context, delay_ms, std::move(work));
        };
        hooks.reset_ui = [this] { ++resets; };
        hooks.open_directory = [this](const QString &folder) { opened << folder; };
        hooks.process_file = [this](const WorkItem &item, Job &job) -> split::FileOutcome {
            {
                std::lock_guard lock(m_mutex);
                items << item.path;
                stems << item.stem;
                running_now++;
                most_running = std::max(most_running, running_now);
            }
            struct Leave {
                Engine *self;
                ~Leave()
                {
                    std::lock_guard lock(self->m_mutex);
                    self->running_now--;
                }
            } leave{this};
            if (file_action)
                return {file_action(item, job)};
            return {QFileInfo(item.path).absolutePath() + QStringLiteral("/split_output")};
        };
        hooks.end_running_tools = [this] {
            ++tool_ends;
            gate.open();
        };
        engine = std::make_unique<JobEngine>(events.channel, std::move(hooks));
    }

    void TearDown() override
    {
        gate.open();
        engine.reset();
    }

    void set_sources(const QStringList &list)
    {
        std::lock_guard lock(m_mutex);
        sources = list;
    }
    // Starts a job with the reviewed form of `params`, as the window does.
    bool start(int threads, JobKind kind = JobKind::Split, const QStringList &first_lines = {})
    {
        return engine->start(job_settings(params), threads, kind, first_lines);
    }

    QStringList files(int count, const QString &folder = QStringLiteral("in")) const
    {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << tmp.filePath(QStringLiteral("%1/f%2.mp3").arg(folder).arg(i));
        return list;
    }

    bool finished() { return engine->wait_for_threads(20000); }
    // The most files at work at once, since the last reset.
    int most(bool reset = false)
    {
        std::lock_guard lock(m_mutex);
        const int seen = most_running;
        if (reset)
            most_running = 0;
        return seen;
    }
    bool completed() { return events.wait_until([this] { return events.statuses().contains(QStringLiteral("处理完成")); }); }

    QTemporaryDir tmp;
    EventRecorder events;
    // Work posted to the "UI thread" dies with the test.
    QObject ui_context;
    Gate gate;
    std::unique_ptr<JobEngine> engine;
    std::mutex m_mutex;
    ParamSnapshot params;
    bool sources_fail = false;
    QStringList sources;
    QStringList items;
    QStringList stems;
    int running_now = 0;
    int most_running = 0;
    std::atomic<int> resets = 0;
    std::atomic<int> tool_ends = 0;
    // Work posted with a delay: only the folder opening is.
    int delayed_posts = 0;
    QStringList opened;
    std::function<QString(const WorkItem &, Job &)> file_action;
};

TEST_F(Engine, ListerReportsAndStartsWorkers)
{
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    params.parts_entry = QStringLiteral("3");
    set_sources(files(2));
    start(4);
    ASSERT_TRUE(completed());
    EXPECT_EQ(events.logs().mid(0, 3),
              (QStringList{QStringLiteral("预估总片段数: 6（极速模式下为近似值）"),
                           QStringLiteral("将处理 2 个文件；示例: f1.mp3, f2.mp3"),
                           QStringLiteral("启动 2 个工作线程")}));
    // Files that end at once still leave "处理完成" in the title.
    EXPECT_EQ(events.statuses(), (QStringList{QStringLiteral("正在处理 2 个文件"), QStringLiteral("处理完成")}));
    // Each file that ends fills its share of the bar (two of 60 s each),
    // then the completion shows it full.
    EXPECT_EQ(events.progress(), (std::vector<double>{50.0, 100.0, 100.0}));
    EXPECT_EQ(engine->current_job()->progress.total_tasks(), 6);
}

TEST_F(Engine, SampleNamesFiveFilesAndWorkersAreCapped)
{
    params.fast_mode_var = 1;
    params.split_method = split::SplitMethod::FixedSeconds;
    set_sources(files(7));
    FakeTools fake; // no probe may run: fast mode, fixed seconds, no tail
    file_action = [this](const WorkItem &item, Job &) {
        gate.pass();
        return QFileInfo(item.path).absolutePath();
    };
    start(3);
    // Three files at work at once, and no more: the fourth waits its turn.
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 3; }));
    gate.open();
    ASSERT_TRUE(completed());
    EXPECT_TRUE(fake.calls().isEmpty());
    EXPECT_TRUE(events.logs().contains(
        QStringLiteral("将处理 7 个文件；示例: f1.mp3, f2.mp3, f3.mp3, f4.mp3, f5.mp3")));
    EXPECT_TRUE(events.logs().contains(QStringLiteral("预估总片段数: 7（极速模式下为近似值）")));
    EXPECT_TRUE(events.logs().contains(QStringLiteral("启动 3 个工作线程")));
    EXPECT_EQ(most(), 3);
    // Three workers take the files in an order of their own.
    QStringList taken = items;
    taken.sort();
    EXPECT_EQ(taken, files(7));
}

TEST_F(Engine, FailedProbeCountsAsOnePieceAndTheFileStillRuns)
{
    FakeTools fake;
    fake.answer("FFPROBE", "EXIT", "1");
    fake.answer("FFPROBE", "STDERR", "broken header");
    set_sources(files(1));
    start(4);
    ASSERT_TRUE(completed());
    EXPECT_EQ(events.logs().first(),
              QStringLiteral("[时长探测失败，将以未知时长处理] f1.mp3: ffprobe 执行失败（退出码 1）：broken header"));
    EXPECT_TRUE(events.logs().contains(QStringLiteral("预估总片段数: 1（极速模式下为近似值）")));
    EXPECT_EQ(items, files(1));
}

TEST_F(Engine, ProbesShareTheThreadsAndKeepTheListOrder)
{
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"25"}})");
    // Every probe waits until all four have begun: only probes that run
    // side by side can get past.
    const QString started = tmp.filePath(QStringLiteral("probes started"));
    const QString all_begun = tmp.filePath(QStringLiteral("all begun"));
    const test_support::TouchOnExit let_go{all_begun};
    fake.answer("FFPROBE", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFPROBE", "WAIT_FOR_FILE", QFile::encodeName(all_begun));
    const QStringList list = files(4);
    fake.answer("FFPROBE", "FAIL_IF_ARG", QFile::encodeName(list[2]));
    fake.answer("FFPROBE", "FAIL_STDERR", "bad file");
    std::vector<std::optional<double>> durations(4);
    file_action = [&durations, &list](const WorkItem &item, Job &) {
        durations[static_cast<std::size_t>(list.indexOf(item.path))] = item.listed.duration;
        return QString();
    };
    params.split_method = split::SplitMethod::FixedSeconds;
    params.fast_mode_var = 0;
    set_sources(list);
    start(4);
    const auto begun = [&started] {
        QFile file(started);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    ASSERT_TRUE(events.wait_until([&begun] { return begun() == 4; }));
    test_support::touch_file(all_begun);
    ASSERT_TRUE(completed());
    EXPECT_EQ(events.logs().mid(0, 2),
              (QStringList{QStringLiteral("[时长探测失败，将以未知时长处理] f3.mp3: ffprobe 执行失败（退出码 1）：bad file"),
                           QStringLiteral("预估总片段数: 10（极速模式下为近似值）")}));
    EXPECT_EQ(durations, (std::vector<std::optional<double>>{25.0, 25.0, std::nullopt, 25.0}));
}

// Log lines reach the channel as records: what each tells, of which file,
// in the words shown.
TEST_F(Engine, LogLinesComeAsRecordsOfTheirKindAndFile)
{
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    file_action = [](const WorkItem &item, Job &) -> QString {
        if (item.path.endsWith(QStringLiteral("f2.mp3")))
            throw CommandLineTooLong(QStringLiteral("[Errno 7] x"));
        return QFileInfo(item.path).absolutePath();
    };
    const QStringList list = files(2);
    set_sources(list);
    start(1);
    ASSERT_TRUE(completed());
    std::vector<std::tuple<LogKind, QString, QString>> told;
    for (const LogRecord &record : events.log_records()) {
        if (record.kind == LogKind::Note)
            EXPECT_TRUE(record.file.isEmpty()) << qPrintable(record.text);
        else
            told.emplace_back(record.kind, record.file, record.text);
    }
    ASSERT_EQ(told.size(), 4U);
    EXPECT_EQ(told[0], std::make_tuple(LogKind::FileDone, list[0], QStringLiteral("成功处理: f1.mp3")));
    EXPECT_EQ(told[1], std::make_tuple(LogKind::FileFailed, list[1], QStringLiteral("处理失败 [f2.mp3]: [Errno 7] x")));
    EXPECT_EQ(told[2], std::make_tuple(LogKind::Hint, list[1],
                                       QStringLiteral("提示：命令行过长可能导致失败，已提供分批方案；若仍失败，请适当增大随机上限/下限或改用非极速模式。")));
    EXPECT_EQ(std::get<0>(told[3]), LogKind::Summary);
    EXPECT_TRUE(is_summary(std::get<2>(told[3])));
    EXPECT_EQ(events.logs().last(), std::get<2>(told[3]));
}

// The hint after a command line too long follows the failure's type, in
// whatever words the system gave it, also when the file's message was
// rewritten around it; words alone that look like it give no hint.
TEST_F(Engine, LongCommandHintFollowsTheFailuresTypeNotItsWords)
{
    file_action = [](const WorkItem &item, Job &) -> QString {
        if (item.path.endsWith(QStringLiteral("f1.mp3")))
            throw CommandLineTooLong(QStringLiteral("[Errno 7] Die Argumentliste ist zu lang: '/usr/bin/ffmpeg'"));
        if (item.path.endsWith(QStringLiteral("f2.mp3"))) {
            try {
                throw CommandLineTooLong(QStringLiteral("[WinError 206] Nazwa pliku lub jej rozszerzenie ma nieprawidłową długość."));
            } catch (const std::exception &failure) {
                throw split::PartialFailure(error_message(failure), 2);
            }
        }
        if (item.path.endsWith(QStringLiteral("f3.mp3")))
            throw StartFailure(QStringLiteral("[Errno 13] Permission denied: '/usr/bin/ffmpeg'"));
        throw ToolFailure(QStringLiteral("ffmpeg 执行失败（退出码 1）：Argument list too long"));
    };
    set_sources(files(4));
    start(1);
    ASSERT_TRUE(completed());
    const QString hint = QStringLiteral(
        "提示：命令行过长可能导致失败，已提供分批方案；若仍失败，请适当增大随机上限/下限或改用非极速模式。");
    const QStringList logs = events.logs();
    const auto line_after_failure = [&logs](const QString &file) {
        for (qsizetype i = 0; i + 1 < logs.size(); ++i) {
            if (logs[i].startsWith(QStringLiteral("处理失败 [%1]: ").arg(file)))
                return logs[i + 1];
        }
        return QStringLiteral("no failure line");
    };
    EXPECT_EQ(line_after_failure(QStringLiteral("f1.mp3")), hint);
    EXPECT_EQ(line_after_failure(QStringLiteral("f2.mp3")), hint);
    EXPECT_NE(line_after_failure(QStringLiteral("f3.mp3")), hint);
    EXPECT_NE(line_after_failure(QStringLiteral("f4.mp3")), hint);
    EXPECT_TRUE(logs.contains(QStringLiteral(
        "处理失败 [f2.mp3]: [WinError 206] Nazwa pliku lub jej rozszerzenie ma nieprawidłową długość.（已保留 2 个完整片段）")));
    EXPECT_EQ(logs.count(hint), 2);
}

TEST_F(Engine, FailedFilesAreLoggedAndOpenNothing)
{
    FakeTools fake;
    file_action = [](const WorkItem &item, Job &) -> QString {
        if (item.path.endsWith(QStringLiteral("f1.mp3")))
            throw CommandLineTooLong(QStringLiteral("[WinError 206] 文件名或扩展名太长。"));
        if (item.path.endsWith(QStringLiteral("f2.mp3")))
            throw CommandLineTooLong(QStringLiteral("[Errno 7] Argument list too long: '/usr/bin/ffmpeg'"));
        throw Error(QStringLiteral("其他错误"));
    };
    set_sources(files(3));
    start(1);
    ASSERT_TRUE(completed());
    const QString hint = QStringLiteral(
        "提示：命令行过长可能导致失败，已提供分批方案；若仍失败，请适当增大随机上限/下限或改用非极速模式。");
    const QStringList logs = events.logs();
    const qsizetype first = logs.indexOf(QStringLiteral("处理失败 [f1.mp3]: [WinError 206] 文件名或扩展名太长。"));
    ASSERT_GE(first, 0);
    EXPECT_EQ(logs.value(first + 1), hint);
    const qsizetype second = logs.indexOf(
        QStringLiteral("处理失败 [f2.mp3]: [Errno 7] Argument list too long: '/usr/bin/ffmpeg'"));
    EXPECT_EQ(logs.value(second + 1), hint);
    EXPECT_EQ(logs.value(logs.size() - 2), QStringLiteral("处理失败 [f3.mp3]: 其他错误"));
    EXPECT_TRUE(is_summary(logs.last()));
    EXPECT_EQ(counted(*engine), (std::array<std::int64_t, 5>{0, 0, 3, 0, 0}));
    EXPECT_EQ(logs.count(hint), 2);
    ASSERT_TRUE(finished());
    // The completion has posted all it will: no folder opening among it.
    EXPECT_EQ(delayed_posts, 0);
    // A failed file's work is over too: its share fills (three files of
    // unknown length, equal shares), and the completion shows the bar full.
    const std::vector<double> bar = events.progress();
    const std::vector<double> shares = {100.0 / 3, 200.0 / 3, 100.0, 100.0};
    ASSERT_EQ(bar.size(), shares.size());
    for (std::size_t i = 0; i < bar.size(); ++i)
        EXPECT_NEAR(bar[i], shares[i], 1e-9) << i;
}

TEST_F(Engine, CompletionRunsOnceWhenWorkersFinishTogether)
{
    for (int round = 0; round < 5; ++round) {
        EventRecorder local;
        std::atomic<int> arrived = 0;
        EngineHooks hooks;
        hooks.source_items = [this] { return files(4); };
        hooks.post_to_ui = [](int, std::function<void()>) {};
        hooks.reset_ui = [] {};
        hooks.open_directory = [](const QString &) {};
        hooks.process_file = [&arrived](const WorkItem &, Job &) {
            ++arrived;
            while (arrived < 4)
                QThread::yieldCurrentThread();
            return split::FileOutcome{};
        };
        JobEngine racing(local.channel, hooks);
        racing.start(job_settings(params), 4);
        ASSERT_TRUE(racing.wait_for_threads(20000));
        EXPECT_EQ(local.statuses().count(QStringLiteral("处理完成")), 1) << "round " << round;
    }
}

TEST_F(Engine, OutputFolderOpensHalfASecondAfterCompletion)
{
    set_sources(files(1, QStringLiteral("a")) + files(1, QStringLiteral("b")));
    start(1);
    ASSERT_TRUE(completed());
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_TRUE(events.wait_until([this] { return !opened.isEmpty(); }, 3000));
    // Two output folders: one of them is opened.
    EXPECT_EQ(opened, QStringList{tmp.filePath(QStringLiteral("a/split_output"))});
    EXPECT_GE(resets, 1);

    // Switched off before completion: nothing opens.
    opened.clear();
    Gate hold;
    file_action = [&hold](const WorkItem &item, Job &) {
        hold.pass();
        return QFileInfo(item.path).absolutePath();
    };
    start(1);
    ASSERT_TRUE(events.wait_until([&hold] { return hold.waiting() == 1; }));
    {
        // A reviewed change while the job runs.
        params.open_folder_var = 0;
        engine->current_job()->update_settings(job_settings(params));
    }
    hold.open();
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().count(QStringLiteral("处理完成")) == 2; }));
    ASSERT_TRUE(finished());
    EXPECT_EQ(delayed_posts, 1); // the first job's opening only
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(Engine, StopLetsBusyFilesEndAndTheJobEndsStopped)
{
    file_action = [this](const WorkItem &item, Job &) {
        gate.pass();
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(5));
    start(3);
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 3; }));
    engine->stop_processing();
    EXPECT_TRUE(events.logs().contains(QStringLiteral("用户主动停止处理")));
    EXPECT_EQ(events.statuses().last(), STOPPING);
    // Nothing ends, and no new job starts, until the busy files have.
    EXPECT_EQ(resets, 0);
    EXPECT_FALSE(start(1));

    gate.open();
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(finished());
    ASSERT_TRUE(events.wait_until([this] { return resets == 1; }));
    EXPECT_EQ(items.size(), 3); // the two queued files were dropped
    EXPECT_EQ(events.statuses(), (QStringList{QStringLiteral("正在处理 5 个文件"), STOPPING, QStringLiteral("已停止")}));
    // The busy files that ended fill their shares (three of five), but
    // the bar is never shown full.
    const std::vector<double> bar = events.progress();
    EXPECT_FALSE(bar.empty());
    EXPECT_TRUE(std::all_of(bar.begin(), bar.end(), [](double value) { return value < 100.0; }));
    EXPECT_TRUE(is_summary(events.logs().last()));
    EXPECT_EQ(counted(*engine), (std::array<std::int64_t, 5>{3, 0, 0, 2, 0}));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(start(1));
}

// A file whose run the stop ended counts as stopped; a failure of its own
// that comes meanwhile (a full disk) fails its file, with its message.
TEST_F(Engine, SecondStopEndsTheRunningToolsAndOnlyTheirFilesCountAsStopped)
{
    file_action = [this](const WorkItem &item, Job &job) -> QString {
        gate.pass();
        if (job.stopped_at_once() && item.path.endsWith(QStringLiteral("f1.mp3")))
            throw EndedByStop(QStringLiteral("ffmpeg 执行失败（退出码 -9）：无错误输出"));
        if (job.stopped_at_once())
            throw ToolFailure(QStringLiteral("ffmpeg 执行失败（退出码 1）：No space left on device"));
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(3));
    start(2);
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 2; }));
    engine->stop_processing();
    engine->stop_at_once(); // the stand-in for the tools opens the gate
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(finished());
    EXPECT_EQ(tool_ends, 1);
    const QStringList logs = events.logs();
    EXPECT_TRUE(logs.contains(QStringLiteral("立即停止：结束运行中的 ffmpeg")));
    EXPECT_TRUE(logs.contains(QStringLiteral("已停止 [f1.mp3]: 已写入 0 个片段")));
    EXPECT_TRUE(logs.contains(QStringLiteral("处理失败 [f2.mp3]: ffmpeg 执行失败（退出码 1）：No space left on device")));
    EXPECT_TRUE(is_summary(logs.last()));
    EXPECT_EQ(counted(*engine), (std::array<std::int64_t, 5>{0, 0, 1, 2, 0}));
}

// Destroyed while files wait in the queue, a file offers its pieces to the
// pool and idle workers wait there: the engine returns once the running
// pieces have ended.
TEST_F(Engine, DestroyedWhileFilesAreQueuedAndPiecesPending)
{
    params.fast_mode_var = 0; // idle workers help with the pieces
    std::atomic<int> pieces_cut = 0;
    file_action = [&](const WorkItem &item, Job &job) {
        if (item.path.endsWith(QStringLiteral("f1.mp3"))) {
            job.piece_pool.run(6, job.stop_token(), [&](std::int64_t) {
                gate.pass();
                ++pieces_cut;
            });
        } else {
            gate.pass();
        }
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(6));
    start(3);
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 3; }));
    const std::shared_ptr<Job> job = engine->current_job();
    // The gate opens once the destruction has asked the job to stop.
    std::thread opener([&] {
        while (!job->stop_requested())
            std::this_thread::yield();
        gate.open();
    });
    engine.reset();
    opener.join();
    EXPECT_TRUE(job->stop_requested());
}

TEST_F(Engine, OutcomesAreCountedAndStoppedFilesSayHowFarTheyGot)
{
    // Outcomes by file: done with 4 pieces, skipped, stopped after 2 of 5.
    EngineHooks hooks;
    hooks.source_items = [this] { return files(4); };
    hooks.post_to_ui = [](int, std::function<void()>) {};
    hooks.reset_ui = [] {};
    hooks.process_file = [](const WorkItem &item, Job &) -> split::FileOutcome {
        using Status = split::FileOutcome::Status;
        if (item.path.endsWith(QStringLiteral("f1.mp3")))
            return {QStringLiteral("/out"), Status::Done, 4, 4};
        if (item.path.endsWith(QStringLiteral("f2.mp3")))
            return {QStringLiteral("/out"), Status::Skipped, 0, 0};
        if (item.path.endsWith(QStringLiteral("f3.mp3")))
            return {QStringLiteral("/out"), Status::Stopped, 2, 5};
        throw Error(QStringLiteral("坏文件"));
    };
    EventRecorder local;
    JobEngine counting(local.channel, hooks);
    counting.start(job_settings(params), 1);
    ASSERT_TRUE(counting.wait_for_threads(20000));
    const QStringList logs = local.logs();
    EXPECT_TRUE(logs.contains(QStringLiteral("成功处理: f1.mp3")));
    EXPECT_FALSE(logs.contains(QStringLiteral("成功处理: f2.mp3")));
    EXPECT_TRUE(logs.contains(QStringLiteral("已停止 [f3.mp3]: 已写入 2 个片段（共 5 段）")));
    EXPECT_TRUE(logs.contains(QStringLiteral("处理失败 [f4.mp3]: 坏文件")));
    EXPECT_TRUE(is_summary(logs.last()));
    EXPECT_EQ(counted(counting), (std::array<std::int64_t, 5>{1, 1, 1, 1, 6}));
}

TEST_F(Engine, StopWhileListingQueuesNothing)
{
    FakeTools fake;
    const QString release = tmp.filePath(QStringLiteral("release"));
    fake.answer("FFPROBE", "WAIT_FOR_FILE", QFile::encodeName(release));
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    set_sources(files(3));
    start(1); // one thread: the probes run one after another
    ASSERT_TRUE(events.wait_until([&fake] { return !fake.calls().isEmpty(); }));
    engine->stop_processing();
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(finished());
    EXPECT_EQ(events.statuses(), (QStringList{STOPPING, QStringLiteral("已停止")}));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(fake.calls().size(), 1); // probing ends early too
    ASSERT_TRUE(events.wait_until([this] { return resets == 1; }));
    // Not one of them waits on in the window: the one being probed was
    // shown so, then each ends stopped.
    std::vector<FileStateChange> states = events.file_states();
    ASSERT_EQ(states.size(), 4u);
    EXPECT_EQ(states.front().state, FileState::Probing);
    states.erase(states.begin());
    for (const FileStateChange &change : states)
        EXPECT_EQ(change.state, FileState::Stopped) << qPrintable(change.path);
}

TEST_F(Engine, NewJobStartsOnlyAfterTheStoppedOneEnded)
{
    file_action = [this](const WorkItem &item, Job &job) {
        if (item.path.contains(QStringLiteral("/old/"))) {
            gate.pass();
            job.progress.step();
        }
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(4, QStringLiteral("old")));
    start(2);
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 2; }));
    const std::shared_ptr<Job> old_job = engine->current_job();
    engine->stop_processing();
    set_sources(files(3, QStringLiteral("new")));
    EXPECT_FALSE(start(4));
    EXPECT_EQ(engine->current_job(), old_job);

    gate.open();
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(start(4));
    ASSERT_TRUE(completed());
    const std::shared_ptr<Job> new_job = engine->current_job();
    ASSERT_TRUE(finished());

    EXPECT_NE(old_job, new_job);
    EXPECT_EQ(items.count(tmp.filePath(QStringLiteral("old/f1.mp3"))) + items.count(tmp.filePath(QStringLiteral("old/f2.mp3"))), 2);
    EXPECT_FALSE(items.contains(tmp.filePath(QStringLiteral("old/f3.mp3"))));
    EXPECT_EQ(new_job->progress.completed_tasks(), 0);
    EXPECT_EQ(events.statuses(),
              (QStringList{QStringLiteral("正在处理 4 个文件"), STOPPING, QStringLiteral("已停止"),
                           QStringLiteral("正在处理 3 个文件"), QStringLiteral("处理完成")}));
}

TEST_F(Engine, SourcesInTheirOwnOutputFolderArePassedOver)
{
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QString inside = tmp.filePath(QStringLiteral("out/split_output/old_part1.mp3"));
    const QString other = tmp.filePath(QStringLiteral("in/new.mp3"));
    {
        std::lock_guard lock(m_mutex);
        params.out_entry = out;
        params.fast_mode_var = 1;
        params.split_method = split::SplitMethod::FixedSeconds; // no probe
    }
    set_sources({inside, other});
    start(1);
    ASSERT_TRUE(completed());
    ASSERT_TRUE(finished());
    EXPECT_EQ(items, QStringList{other});
    EXPECT_TRUE(events.logs().contains(
        QStringLiteral("[跳过] old_part1.mp3: 位于本任务的输出文件夹中，不作为源文件")));
    EXPECT_TRUE(is_summary(events.logs().last()));
    EXPECT_EQ(counted(*engine), (std::array<std::int64_t, 5>{1, 1, 0, 0, 0}));
    EXPECT_EQ(engine->current_job()->files_done(), 2); // both ended, neither failed

    // Only such files: the job ends at once, having cut nothing.
    set_sources({inside});
    items.clear();
    start(1);
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().count(QStringLiteral("处理完成")) == 2; }));
    EXPECT_TRUE(items.isEmpty());
}

TEST_F(Engine, TwinsGetDistinctStems)
{
    const QString a = tmp.filePath(QStringLiteral("in/Talk.mp3"));
    const QString b = tmp.filePath(QStringLiteral("in/Talk.wav"));
    const QString c = tmp.filePath(QStringLiteral("other/Talk.mp3"));
    set_sources({a, b, c});
    start(1);
    ASSERT_TRUE(completed());
    EXPECT_EQ(stems, (QStringList{QString(), QStringLiteral("Talk (2)"), QString()}));
    EXPECT_TRUE(events.logs().contains(
        QStringLiteral("[提示] Talk.wav 与前面的文件同名且输出到同一文件夹，其输出改用名称“Talk (2)”")));

    // One output folder for all: the third one is a twin too.
    {
        // The engine may still read the parameters as the first job ends.
        std::lock_guard lock(m_mutex);
        params.out_entry = tmp.filePath(QStringLiteral("out"));
    }
    stems.clear();
    start(1);
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().count(QStringLiteral("处理完成")) == 2; }));
    EXPECT_EQ(stems, (QStringList{QString(), QStringLiteral("Talk (2)"), QStringLiteral("Talk (3)")}));
}

TEST_F(Engine, ListerFailureResetsWithoutCompletion)
{
    sources_fail = true;
    set_sources(files(2));
    start(2);
    ASSERT_TRUE(events.wait_until([this] { return resets == 1; }));
    EXPECT_EQ(events.logs(), QStringList{QStringLiteral("文件列表准备失败: 列表读取失败")});
    EXPECT_TRUE(events.statuses().isEmpty());

    // An empty copy of the list only resets the controls.
    {
        std::lock_guard lock(m_mutex);
        sources_fail = false;
    }
    set_sources({});
    start(2);
    ASSERT_TRUE(events.wait_until([this] { return resets == 2; }));
    EXPECT_TRUE(events.statuses().isEmpty());
}

TEST_F(Engine, JobsInARowKeepTheirThreadCount)
{
    // Each job holds its files until four are at work at once.
    auto held = std::make_shared<Gate>();
    file_action = [&held](const WorkItem &item, Job &) {
        std::shared_ptr<Gate> now = held;
        now->pass();
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(12));
    const auto run_one = [&](int jobs_done) {
        start(4);
        ASSERT_TRUE(events.wait_until([&held] { return held->waiting() == 4; }));
        EXPECT_EQ(most(), 4);
        held->open();
        ASSERT_TRUE(events.wait_until(
            [&] { return events.statuses().count(QStringLiteral("处理完成")) == jobs_done; }));
        ASSERT_TRUE(finished());
    };
    run_one(1);
    held = std::make_shared<Gate>();
    most(true);
    run_one(2);
    EXPECT_EQ(most(), 4);
    EXPECT_EQ(items.size(), 24);
}

// A thousand files that each end at once (a dry run) move the bar a tenth
// of a point each: it is posted a few hundred times, not once a file.
TEST(EngineDryRun, ManyFilesPostTheBarAFewHundredTimes)
{
    QTemporaryDir tmp;
    QStringList sources;
    for (int i = 0; i < 1000; ++i)
        sources << test_support::touch_file(tmp.filePath(QStringLiteral("f%1.mp3").arg(i)));
    EngineHooks hooks;
    hooks.source_items = [sources] { return sources; };
    hooks.post_to_ui = [](int, std::function<void()>) {};
    hooks.reset_ui = [] {};
    const tools::DryRunner dry([](const QStringList &) {});
    hooks.runner = &dry;
    EventRecorder events;
    JobEngine engine(events.channel, hooks);
    ParamSnapshot params;
    params.fast_mode_var = 1;
    params.split_method = split::SplitMethod::FixedSeconds;
    ASSERT_TRUE(engine.start(job_settings(params), 4));
    ASSERT_TRUE(engine.wait_for_threads(120000));
    EXPECT_EQ(engine.current_job()->files_done(), 1000);
    const std::vector<double> bar = events.progress();
    EXPECT_LE(bar.size(), 202U); // a half point a value, and the completion
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    ASSERT_FALSE(bar.empty());
    EXPECT_EQ(bar.back(), 100.0);
}

// Hooks of a job on real files as the window gives them: folders to open
// are gathered in `opened`.
EngineHooks real_file_hooks(const QStringList &sources,
                            QObject &ui_context, QStringList &opened)
{
    EngineHooks hooks;
    hooks.source_items = [sources] { return sources; };
    hooks.post_to_ui = [&ui_context](int delay_ms, std::function<void()> work) {
        post_to(ui_context, delay_ms, std::move(work));
    };
    hooks.reset_ui = [] {};
    hooks.open_directory = [&opened](const QString &folder) { opened << folder; };
    return hooks;
}

// The whole road on real files: lister, workers, per-file processing.
TEST(EngineOnRealFiles, SplitsFilesInTwoFolders)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath(QStringLiteral("a")));
    QDir().mkpath(tmp.filePath(QStringLiteral("b")));
    test_support::make_audio(tmp.filePath(QStringLiteral("a/One.mp3")), 4.0);
    test_support::make_video(tmp.filePath(QStringLiteral("b/Two.mkv")), 4.0);
    EventRecorder events;
    QStringList opened;
    ParamSnapshot params;
    params.fast_mode_var = 0;
    QObject ui_context;
    JobEngine engine(events.channel,
                     real_file_hooks(                                     {tmp.filePath(QStringLiteral("a/One.mp3")), tmp.filePath(QStringLiteral("b/Two.mkv"))},
                                     ui_context, opened));
    engine.start(job_settings(params), 2);
    ASSERT_TRUE(events.wait_until([&opened] { return !opened.isEmpty(); }, 60000));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("a/split_output"))),
              (QStringList{QStringLiteral("One_part1.mp3"), QStringLiteral("One_part2.mp3")}));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("b/split_output"))),
              (QStringList{QStringLiteral("Two_part1.mkv"), QStringLiteral("Two_part2.mkv")}));
    EXPECT_TRUE(events.logs().contains(QStringLiteral("成功处理: One.mp3")));
    EXPECT_TRUE(events.logs().contains(QStringLiteral("成功处理: Two.mkv")));
    // The bar rises with the media cut, a quarter a piece, to the full
    // bar of the completion.
    const std::vector<double> bar = events.progress();
    EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
    EXPECT_GE(std::count_if(bar.begin(), bar.end(), [](double value) { return value > 0.0 && value < 100.0; }), 3);
    EXPECT_EQ(bar.back(), 100.0);
}

// A re-encoding cut reports as it goes: while the first piece of a
// precise split, or the one cut of a trim, is still running, ffmpeg's
// first report (a quarter of the piece) moves the bar. The tool stands
// still after that report until the test has seen the bar move.
TEST(EngineOnFakeTools, TheBarMovesInsideARunningPiece)
{
    const struct {
        const char *name;
        JobKind kind;
        double one_piece; // the bar's value for one whole piece
    } cases[] = {
        {"precise split", JobKind::Split, 50.0},
        {"trim", JobKind::TrimOnly, 100.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString source = tmp.filePath(QStringLiteral("talk.mp3"));
        QFile(source).open(QIODevice::WriteOnly);
        const QString release = tmp.filePath(QStringLiteral("release"));
        FakeTools fake;
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"40"},"streams":[{"codec_type":"audio"}]})");
        fake.answer("FFMPEG", "STDOUT_FIRST", "out_time_us=5000000\nprogress=continue\n");
        fake.answer("FFMPEG", "WAIT_FOR_FILE", release.toUtf8());
        EventRecorder events;
        QStringList opened;
        QObject ui_context;
        JobEngine engine(events.channel, real_file_hooks({source}, ui_context, opened));
        ParamSnapshot params;
        params.precise_mode_var = 1;
        params.parts_entry = QStringLiteral("2");
        params.open_folder_var = 0;
        ASSERT_TRUE(engine.start(job_settings(params), 1, c.kind));
        const auto moved_inside = [&events, &c] {
            const std::vector<double> bar = events.progress();
            return std::any_of(bar.begin(), bar.end(),
                               [&c](double value) { return value > 0.0 && value < c.one_piece; });
        };
        const bool moved = events.wait_until(moved_inside, 60000);
        QFile(release).open(QIODevice::WriteOnly);
        ASSERT_TRUE(moved);
        ASSERT_TRUE(engine.wait_for_threads(300000));
        const std::vector<Event> all = events.all();
        const auto first_piece = std::find_if(all.begin(), all.end(), [](const Event &event) {
            const auto *pieces = event.file_change<FilePiecesChange>();
            return pieces && pieces->written >= 1;
        });
        // The file's length came before its first piece, from the lister
        // or from the file's own probe.
        EXPECT_TRUE(std::any_of(all.begin(), first_piece, [](const Event &event) {
            const auto *duration = event.file_change<FileDurationChange>();
            return duration && std::abs(duration->seconds - 40.0) < 0.1;
        }));
        EXPECT_EQ(events.progress().back(), 100.0);
    }
}

// A job reads its output folder once, not once per file: the folder may
// hold tens of thousands of pieces. A second job over the same files, which
// replaces their sets through the trash, reads it at most once more (its
// listing cannot tell a set recorded in the instant it was read from one
// recorded after it).
TEST(EngineOnRealFiles, ReadsItsOutputFolderOncePerJob)
{
    QTemporaryDir tmp;
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data"))));
    const QString tone = tmp.filePath(QStringLiteral("tone.mp3"));
    test_support::make_audio(tone, 1.0);
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    QStringList sources;
    for (int n = 1; n <= 8; ++n) {
        sources << tmp.filePath(QStringLiteral("in/%1.mp3").arg(n));
        QFile::copy(tone, sources.last());
    }
    const QString out = tmp.filePath(QStringLiteral("in/split_output"));
    ParamSnapshot params;
    params.fast_mode_var = 1;
    for (const int job : {1, 2}) {
        SCOPED_TRACE(job);
        const std::int64_t before = outputs::folder_listings();
        EventRecorder events;
        QStringList opened;
        QObject ui_context;
        JobEngine engine(events.channel, real_file_hooks(sources, ui_context, opened));
        engine.start(job_settings(params), 2);
        ASSERT_TRUE(events.wait_until([&opened] { return !opened.isEmpty(); }, 60000));
        EXPECT_LE(outputs::folder_listings() - before, job);
        EXPECT_EQ(engine.current_job()->counts().ok, 8);
        EXPECT_EQ(test_support::file_names(out).size(), 16);
    }
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("data/Trash/files"))).size(), 16);
    qputenv("XDG_DATA_HOME", data_home);
}

// The real runner, but every ffmpeg run waits at a gate and then fails as
// on a full disk, whatever stopped meanwhile.
class FullDiskRunner final : public test_support::PassingRunner {
public:
    explicit FullDiskRunner(Gate &gate) : m_gate(gate) {}
    static QString message() { return QStringLiteral("ffmpeg 执行失败（退出码 1）：No space left on device"); }

    tools::FinishedRun run_ffmpeg(const QStringList &, const tools::RunOutputs &,
                                  const tools::MediaClock & = {}) const override
    {
        m_gate.pass();
        throw ToolFailure(message());
    }

private:
    Gate &m_gate;
};

// A run that fails of itself while a stop at once ends the others fails
// its file with its own message, in every mode and in a trim batch.
TEST(EngineOnRealFiles, AFailureDuringAStopAtOnceKeepsItsMessage)
{
    const struct {
        const char *name;
        JobKind kind;
        int fast_mode;
        QString line;
    } cases[] = {
        {"fast", JobKind::Split, 1, QStringLiteral("处理失败 [a.mp3]: ") + FullDiskRunner::message()},
        {"normal", JobKind::Split, 0, QStringLiteral("处理失败 [a.mp3]: ") + FullDiskRunner::message()},
        {"trim", JobKind::TrimOnly, 0, QStringLiteral("[FAIL] a.mp3: ") + FullDiskRunner::message()},
    };
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("a.mp3"));
    test_support::make_audio(source, 3.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Gate gate;
        const FullDiskRunner runner(gate);
        EventRecorder events;
        QStringList opened;
        QObject ui_context;
        EngineHooks hooks = real_file_hooks({source}, ui_context, opened);
        hooks.runner = &runner;
        hooks.end_running_tools = [&gate] { gate.open(); };
        JobEngine engine(events.channel, hooks);
        ParamSnapshot params;
        params.fast_mode_var = c.fast_mode;
        params.trim_head_entry = QStringLiteral("1");
        engine.start(job_settings(params), 1, c.kind);
        ASSERT_TRUE(events.wait_until([&gate] { return gate.waiting() == 1; }, 60000));
        engine.stop_processing();
        engine.stop_at_once();
        ASSERT_TRUE(engine.wait_for_threads(60000));
        const QStringList logs = events.logs();
        EXPECT_TRUE(logs.contains(c.line)) << qPrintable(logs.join(QLatin1Char('\n')));
        EXPECT_EQ(engine.current_job()->counts().failed, 1);
    }
}

// An album given twice, as its sheet and as the audio the sheet names (as
// selecting all of its folder gives it), in either order, is cut once, at
// the sheet, under its own name; the audio is passed over with one line.
TEST(EngineOnRealFiles, AnAlbumGivenAsSheetAndAudioIsCutOnce)
{
    QTemporaryDir tmp;
    const QString audio = tmp.filePath(QStringLiteral("Album.flac"));
    const QString sheet = tmp.filePath(QStringLiteral("Album.cue"));
    test_support::make_audio(audio, 6.0);
    QFile text(sheet);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("FILE \"Album.flac\" WAVE\nTRACK 01 AUDIO\nTITLE One\nINDEX 01 00:00:00\n"
               "TRACK 02 AUDIO\nTITLE Two\nINDEX 01 00:03:00\n");
    text.close();
    const QString line = QStringLiteral("[跳过] Album.flac: 已随其 CUE 文件 Album.cue 一起按音轨分割，不再单独分割");
    for (const QStringList &sources : {QStringList{sheet, audio}, QStringList{audio, sheet}}) {
        EventRecorder events;
        QStringList opened;
        ParamSnapshot params;
        params.fast_mode_var = 0;
        params.split_method = split::SplitMethod::Cue;
        QObject ui_context;
        JobEngine engine(events.channel, real_file_hooks(sources, ui_context, opened));
        engine.start(job_settings(params), 2);
        ASSERT_TRUE(events.wait_until([&opened] { return !opened.isEmpty(); }, 60000));
        EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
                  (QStringList{QStringLiteral("Album_part01 One.flac"), QStringLiteral("Album_part02 Two.flac")}))
            << qPrintable(sources.join(QLatin1Char(' ')));
        EXPECT_EQ(events.logs().count(line), 1) << qPrintable(events.logs().join(QLatin1Char('\n')));
        EXPECT_TRUE(events.logs().contains(QStringLiteral("成功处理: Album.cue")));
        const JobCounts counts = engine.current_job()->counts();
        EXPECT_EQ(counts.ok, 1);
        EXPECT_EQ(counts.skipped, 1);
        EXPECT_EQ(counts.pieces, 2);
        QDir(tmp.filePath(QStringLiteral("split_output"))).removeRecursively();
    }
}

// Books split at their chapters: the bar counts every chapter of every
// book from the start, so it is half full after the first of two books,
// not full.
TEST(EngineOnRealFiles, TheBarCountsTheChaptersOfEveryBook)
{
    QTemporaryDir tmp;
    QStringList books;
    for (const char *name : {"One.m4a", "Two.m4a"}) {
        books << tmp.filePath(QString::fromLatin1(name));
        test_support::make_chaptered(books.last(), 9.0, test_support::sample_chapters());
    }
    EventRecorder events;
    QStringList opened;
    ParamSnapshot params;
    params.fast_mode_var = 0;
    params.split_method = split::SplitMethod::Chapters;
    QObject ui_context;
    JobEngine engine(events.channel, real_file_hooks(books, ui_context, opened));
    engine.start(job_settings(params), 1);
    ASSERT_TRUE(events.wait_until([&opened] { return !opened.isEmpty(); }, 60000));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))).size(), 6);
    // The bar as the first book ends: half full (as posted: within the
    // least move it shows).
    std::optional<double> bar;
    std::optional<double> at_first_end;
    for (const Event &event : events.all()) {
        if (event.kind == EventKind::Progress)
            bar = *event.number();
        const FileStateChange *change = event.change();
        if (change && change->state == FileState::Done && !at_first_end)
            at_first_end = bar;
    }
    ASSERT_TRUE(at_first_end.has_value());
    EXPECT_NEAR(*at_first_end, 50.0, JobProgress::LEAST_MOVE);
    EXPECT_EQ(bar, 100.0);
}

} // namespace

namespace {

// Waiting for the engine's threads while jobs start and their finished
// threads are dropped must never touch a dropped thread.
TEST(EngineThreads, WaitingWhileJobsStartIsSafe)
{
    EventRecorder events;
    EngineHooks hooks;
    hooks.source_items = [] {
        QStringList list;
        for (int i = 0; i < 6; ++i)
            list << QStringLiteral("/nowhere/%1.mp3").arg(i);
        return list;
    };
    hooks.post_to_ui = [](int, std::function<void()>) {};
    hooks.reset_ui = [] {};
    hooks.open_directory = [](const QString &) {};
    hooks.process_file = [](const WorkItem &, Job &) { return split::FileOutcome{}; };
    JobEngine engine(events.channel, hooks);
    ParamSnapshot lists_without_a_probe;
    lists_without_a_probe.split_method = split::SplitMethod::FixedSeconds;
    const JobSettings fast_fixed = job_settings(lists_without_a_probe);
    std::atomic<bool> done = false;
    // Waiters that block on a thread while new jobs drop the finished ones.
    std::vector<std::thread> waiters;
    for (int n = 0; n < 3; ++n) {
        waiters.emplace_back([&] {
            while (!done)
                engine.wait_for_threads(-1);
        });
    }
    for (int round = 0; round < 1000; ++round) {
        ASSERT_TRUE(engine.start(fast_fixed, 6));
        while (!engine.current_job()->completed())
            QThread::yieldCurrentThread();
        events.drain();
    }
    done = true;
    for (std::thread &waiter : waiters)
        waiter.join();
    EXPECT_TRUE(engine.wait_for_threads(20000));
}

} // namespace

namespace {

// The output folder is read once, when the job starts: a change of the
// entry meanwhile sends no file elsewhere.
TEST(EngineOutputFolder, AJobKeepsTheFolderItStartedWith)
{
    QTemporaryDir tmp;
    FakeTools fake;
    const QString release = tmp.filePath(QStringLiteral("release"));
    const QString started = tmp.filePath(QStringLiteral("started"));
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"10"}})");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    std::mutex mutex;
    ParamSnapshot params;
    params.fast_mode_var = 0;
    params.parts_entry = QStringLiteral("1");
    params.out_entry = tmp.filePath(QStringLiteral("first"));
    EventRecorder events;
    EngineHooks hooks;
    hooks.source_items = [&tmp] {
        return QStringList{tmp.filePath(QStringLiteral("a/Talk.mp3")), tmp.filePath(QStringLiteral("b/Talk.mp3"))};
    };
    hooks.post_to_ui = [](int, std::function<void()>) {};
    hooks.reset_ui = [] {};
    hooks.open_directory = [](const QString &) {};
    JobEngine engine(events.channel, hooks);
    ASSERT_TRUE(engine.start(job_settings(params), 1));
    ASSERT_TRUE(events.wait_until([&] { return QFile::exists(started); }));
    // A change of the entry meanwhile, reviewed and given to the job.
    params.out_entry = tmp.filePath(QStringLiteral("second"));
    engine.current_job()->update_settings(job_settings(params));
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(engine.wait_for_threads(20000));
    QStringList outputs;
    for (const QStringList &call : fake.calls()) {
        if (call.first() == fake.ffmpeg())
            outputs << call.last();
    }
    // Both in the first folder, the twin under its own name.
    EXPECT_EQ(outputs, (QStringList{tmp.filePath(QStringLiteral("first/split_output/Talk_part1.mp3")),
                                    tmp.filePath(QStringLiteral("first/split_output/Talk (2)_part1.mp3"))}));
}

// One text per state change, "name:state", in the order they came.
QStringList state_texts(EventRecorder &events)
{
    static const char *const names[] = {"waiting", "working", "done", "skipped", "failed", "stopped"};
    QStringList texts;
    for (const FileStateChange &change : events.file_states())
        texts << QFileInfo(change.path).fileName() + QLatin1Char(':') + QLatin1StringView(names[static_cast<int>(change.state)]);
    return texts;
}

// The window shows each file's state from the engine's events alone: the
// job's files as it starts, then each file at work and how it ended.
TEST_F(Engine, EachFilesStateIsReported)
{
    const QStringList list = files(4);
    file_action = [](const WorkItem &item, Job &) -> QString {
        if (item.path.endsWith(QStringLiteral("f2.mp3")))
            throw Error(QStringLiteral("坏文件"));
        return QFileInfo(item.path).absolutePath() + QStringLiteral("/split_output");
    };
    params.fast_mode_var = 1;
    params.split_method = split::SplitMethod::FixedSeconds; // no probe
    // f4 lies in its own output folder.
    params.out_entry = tmp.filePath(QStringLiteral("in"));
    const QString own_piece = tmp.filePath(QStringLiteral("in/split_output/old_part1.mp3"));
    set_sources(list.mid(0, 3) + QStringList{own_piece});
    start(1);
    ASSERT_TRUE(completed());
    ASSERT_TRUE(finished());
    EXPECT_EQ(events.job_starts(), QList<QStringList>{list.mid(0, 3) + QStringList{own_piece}});
    EXPECT_EQ(state_texts(events),
              (QStringList{QStringLiteral("old_part1.mp3:skipped"), QStringLiteral("f1.mp3:working"),
                           QStringLiteral("f1.mp3:done"), QStringLiteral("f2.mp3:working"),
                           QStringLiteral("f2.mp3:failed"), QStringLiteral("f3.mp3:working"),
                           QStringLiteral("f3.mp3:done")}));
}

TEST_F(Engine, FilesTheStopTookOffTheQueueAreStopped)
{
    file_action = [this](const WorkItem &item, Job &) {
        gate.pass();
        return QFileInfo(item.path).absolutePath();
    };
    set_sources(files(3));
    params.fast_mode_var = 1;
    params.split_method = split::SplitMethod::FixedSeconds;
    start(1);
    ASSERT_TRUE(events.wait_until([this] { return gate.waiting() == 1; }));
    engine->stop_processing();
    gate.open();
    ASSERT_TRUE(events.wait_until([this] { return events.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(finished());
    EXPECT_EQ(state_texts(events),
              (QStringList{QStringLiteral("f1.mp3:working"), QStringLiteral("f2.mp3:stopped"),
                           QStringLiteral("f3.mp3:stopped"), QStringLiteral("f1.mp3:done")}));
}

// The summary keeps its start and adds the time taken and the output
// folders, the first three of many by name.
TEST_F(Engine, SummaryGivesTheTimeTakenAndTheOutputFolders)
{
    const struct {
        int folders;
        QString named; // the folders' text, with "%1" for the temporary folder
    } cases[] = {
        {1, QStringLiteral("%1/d1/split_output")},
        {2, QStringLiteral("%1/d1/split_output, %1/d2/split_output")},
        {5, QStringLiteral("%1/d1/split_output, %1/d2/split_output, %1/d3/split_output 等 5 个")},
    };
    params.fast_mode_var = 1;
    params.split_method = split::SplitMethod::FixedSeconds;
    for (const auto &c : cases) {
        QStringList list;
        for (int i = 1; i <= c.folders; ++i)
            list << tmp.filePath(QStringLiteral("d%1/a.mp3").arg(i));
        set_sources(list);
        EventRecorder local;
        EngineHooks hooks;
        hooks.source_items = [list] { return list; };
        hooks.post_to_ui = [](int, std::function<void()>) {};
        hooks.reset_ui = [] {};
        hooks.process_file = [](const WorkItem &item, Job &) -> split::FileOutcome {
            return {QFileInfo(item.path).absolutePath() + QStringLiteral("/split_output"),
                    split::FileOutcome::Status::Done, 2, 2};
        };
        JobEngine engine(local.channel, hooks);
        engine.start(job_settings(params), 1);
        ASSERT_TRUE(engine.wait_for_threads(20000));
        const QRegularExpression expected(
            QStringLiteral("^处理结束：成功 %1 个文件，跳过 0 个，失败 0 个，已停止 0 个；共 %2 个片段；用时 "
                           "\\d+\\.\\d 秒；输出文件夹: %3$")
                .arg(c.folders)
                .arg(2 * c.folders)
                .arg(QRegularExpression::escape(c.named.arg(tmp.path()))));
        EXPECT_TRUE(expected.match(local.logs().last()).hasMatch()) << qPrintable(local.logs().last());
    }
}

// A name cannot split or forge a log line.
TEST(EngineLogLines, ControlCharactersInNamesAreEscaped)
{
    QTemporaryDir tmp;
    const QString name = QStringLiteral("evil\n成功处理: fake\x1b[2J.mp3");
    EventRecorder events;
    EngineHooks hooks;
    hooks.source_items = [&] { return QStringList{tmp.filePath(name)}; };
    hooks.post_to_ui = [](int, std::function<void()>) {};
    hooks.reset_ui = [] {};
    hooks.process_file = [](const WorkItem &, Job &) -> split::FileOutcome { throw Error(QStringLiteral("坏")); };
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"10"}})");
    JobEngine engine(events.channel, hooks);
    engine.start(job_settings(ParamSnapshot{}), 1);
    ASSERT_TRUE(engine.wait_for_threads(20000));
    const QString shown = QStringLiteral("evil\\n成功处理: fake\\x1b[2J.mp3");
    const QStringList logs = events.logs();
    EXPECT_TRUE(logs.contains(QStringLiteral("将处理 1 个文件；示例: ") + shown));
    EXPECT_TRUE(logs.contains(QStringLiteral("处理失败 [%1]: 坏").arg(shown)));
    for (const QString &line : logs)
        EXPECT_FALSE(line.contains(QLatin1Char('\n')) || line.contains(QChar(0x1b))) << qPrintable(line);
}

} // namespace
