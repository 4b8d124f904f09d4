/*
 * Runs real child processes through the runner and checks what a caller gets back: status, decoded
 * streams, failure texts, and the ends forced by silence, by a kill of all tools or by one group.
 * FakeTools supplies the programs: a test sets answers by tool name and key, runs the path from
 * ffmpeg() or ffprobe(), and may read the recorded calls(). Tests that end a running tool put the
 * run on a worker thread and wait for an atomic flag; if the end was missed they create the file
 * the tool waits for, so that join() can return. The silence limit and the refusal of starts
 * outlive a single run, so the fixtures restore them in TearDown.
 */
#include "support/printers.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace mirdavel;
using namespace mirdavel::platform;
using test_support::FakeTools;

namespace {

// Turns a run's outcome into text for comparison. A run that succeeds gives "<no failure>", which
// no expected message equals. An exception that is not a ToolFailure passes through to the caller.
QString failure_of(const QStringList &cmd, const QString &what = QStringLiteral("ffmpeg"))
{
    try {
        _run_or_raise(cmd, what);
    } catch (const ToolFailure &failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

TEST(RunCapture, ReturnsStatusAndBothStreams)
{
    FakeTools fake;
    fake.answer("FFMPEG", "STDOUT", "out\r\nline\rend");
    fake.answer("FFMPEG", "STDERR", "\xe9\x94\x99\xe8\xaf\xaf"); // UTF-8 "错误"
    fake.answer("FFMPEG", "EXIT", "3");
    const RunResult result = run_capture({fake.ffmpeg(), QStringLiteral("-x"), QStringLiteral("a b")});
    EXPECT_EQ(result.exit_status, 3);
    // Both "\r\n" and a lone "\r" become one "\n", so "out\r\nline\rend" gives three lines.
    EXPECT_EQ(result.stdout_text, QStringLiteral("out\nline\nend"));
    EXPECT_EQ(result.stderr_text, QStringLiteral("错误"));
    // The recorded call starts with the program itself, and "a b" must arrive as one argument:
    // nothing on the way may split it at the space.
    EXPECT_EQ(fake.calls(), (QList<QStringList>{{fake.ffmpeg(), QStringLiteral("-x"), QStringLiteral("a b")}}));
}

TEST(RunOrRaise, SuccessIgnoresStandardError)
{
    FakeTools fake;
    fake.answer("FFMPEG", "STDERR", "warning: something");
    EXPECT_NO_THROW(_run_or_raise({fake.ffmpeg()}));
}

TEST(RunOrRaise, FailureMessages)
{
    FakeTools fake;
    fake.answer("FFMPEG", "EXIT", "1");
    // With both streams empty the message carries a fixed text in place of a detail.
    EXPECT_EQ(failure_of({fake.ffmpeg()}), QStringLiteral("ffmpeg 执行失败（退出码 1）：无错误输出"));

    // Answers stay in force until they are replaced, so status 254, set here, also holds for the
    // two cases further down. White space around the detail is trimmed.
    fake.answer("FFMPEG", "STDERR", "  bad input \n");
    fake.answer("FFMPEG", "EXIT", "254");
    // The name in the message is the one the caller passes, not the file name of the program:
    // ffmpeg runs here and the text says ffprobe.
    EXPECT_EQ(failure_of({fake.ffmpeg()}, QStringLiteral("ffprobe")),
              QStringLiteral("ffprobe 执行失败（退出码 254）：bad input"));

    // White space on standard error hides the text on standard output.
    fake.answer("FFMPEG", "STDERR", "\n");
    fake.answer("FFMPEG", "STDOUT", "only on stdout");
    EXPECT_EQ(failure_of({fake.ffmpeg()}), QStringLiteral("ffmpeg 执行失败（退出码 254）：无错误输出"));

    // With standard error empty, standard output explains.
    fake.answer("FFMPEG", "STDERR", "");
    EXPECT_EQ(failure_of({fake.ffmpeg()}), QStringLiteral("ffmpeg 执行失败（退出码 254）：only on stdout"));
}

TEST(RunOrRaise, LongDetailIsCutAtThreeThousandCharacters)
{
    FakeTools fake;
    fake.answer("FFMPEG", "EXIT", "1");
    QByteArray text;
    // The text is 5000 characters but 2999 + 2001 × 3 = 9002 bytes. The cut counts characters:
    // 2999 times "x", the first "字", then the ellipsis. A cut at 3000 bytes would split that "字"
    // after its first byte.
    for (int i = 0; i < 5000; ++i)
        text += (i < 2999 ? "x" : "\xe5\xad\x97"); // "字" from the 3000th on
    fake.answer("FFMPEG", "STDERR", text);
    const QString message = failure_of({fake.ffmpeg()});
    const QString prefix = QStringLiteral("ffmpeg 执行失败（退出码 1）：");
    EXPECT_EQ(message, prefix + QString(2999, QLatin1Char('x')) + QStringLiteral("字…"));
}

TEST(RunOrRaise, CrashIsNeverSuccess)
{
    RunResult crashed;
    // A negative status stands for the signal that ended the tool, here 11, so it can be mistaken
    // neither for success nor for an exit code of the tool.
    crashed.exit_status = -11;
    crashed.stdout_text = QString();
    crashed.stderr_text = QString();
    EXPECT_EQ(run_failure_message(QStringLiteral("ffmpeg"), crashed),
              QStringLiteral("ffmpeg 执行失败（退出码 -11）：无错误输出"));
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("crash"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // $$ is the shell's own process id, so the script ends itself with signal 11 instead of
    // exiting.
    file.write("#!/bin/sh\nkill -SEGV $$\n");
    // The script must be closed before it runs: Linux refuses to execute a file that is still open
    // for writing.
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    const RunResult result = run_capture({script});
    EXPECT_EQ(result.exit_status, -11);
}

TEST(StartFailure, ToolThatCannotStart)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ffmpeg"));
    try {
        // The path lies in a new, empty folder, so the start fails with error 2 (no such file) and
        // the message quotes the path that was tried.
        run_capture({missing, QStringLiteral("-version")});
        // Reached only if nothing was thrown. FAIL() records the failure and returns from the
        // test, so a start that wrongly succeeds cannot pass unnoticed.
        FAIL() << "started";
    } catch (const StartFailure &failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("[Errno 2] No such file or directory: '%1'").arg(missing));
    }

    // A file without any execute bit cannot be started, not even by root.
    const QString plain = dir.filePath(QStringLiteral("ffprobe"));
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    try {
        run_capture({plain});
        FAIL() << "started";
    } catch (const StartFailure &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("[Errno 13] Permission denied")))
            << qPrintable(failure.message());
    }
}

TEST(StartFailure, TooLongCommandLine)
{
    FakeTools fake;
    QStringList cmd{fake.ffmpeg()};
    // Each argument with its terminating null takes 131072 bytes, which Linux with 4 KiB pages
    // still accepts for a single string. It is the sum, 64 × 128 KiB = 8 MiB, that goes over the
    // limit.
    for (int i = 0; i < 64; ++i)
        cmd << QString(128 * 1024 - 1, QLatin1Char('a'));
    try {
        run_capture(cmd);
        // The too-long case is caught by a type of its own, so a caller can tell it from a missing
        // or forbidden program without reading the message.
        FAIL() << "started";
    } catch (const CommandLineTooLong &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("[Errno 7] Argument list too long")))
            << qPrintable(failure.message().left(200));
    }
}

TEST(RunCapture, StandardInputIsTheNullDevice)
{
    // The program's own standard input holds data: a tool that reads it must
    // get end-of-file instead.
    int data_pipe[2];
    ASSERT_EQ(::pipe(data_pipe), 0);
    // One byte waits in the pipe and the write end stays open, so a tool that inherited this input
    // would read "x" and then block, never seeing end-of-file.
    ASSERT_EQ(::write(data_pipe[1], "x", 1), 1);
    // The real standard input is duplicated before the pipe replaces it; without this copy it
    // could not be put back for the tests that follow.
    const int saved_stdin = ::dup(STDIN_FILENO);
    ::dup2(data_pipe[0], STDIN_FILENO);

    FakeTools fake;
    QTemporaryDir dir;
    const QString report = dir.filePath(QStringLiteral("stdin"));
    // The fake tool writes what it found on its standard input to this file; "eof" is the answer
    // wanted below.
    fake.answer("FFMPEG", "READ_STDIN", QFile::encodeName(report));
    const RunResult result = run_capture({fake.ffmpeg()});

    ::dup2(saved_stdin, STDIN_FILENO);
    for (const int fd : {saved_stdin, data_pipe[0], data_pipe[1]})
        ::close(fd);
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_EQ(test_support::file_bytes(report), "eof");
}

// A tool that floods its output leaves only the tail of it in memory, cut
// at a line's start, and the failure shows the flood's last lines.
TEST(RunCapture, KeepsOnlyTheTailOfAFlood)
{
    FakeTools fake;
    fake.answer("FFMPEG", "FLOOD_STDERR_BYTES", "200000000");
    fake.answer("FFMPEG", "STDERR", "the last words\n");
    fake.answer("FFMPEG", "STDOUT", "progress=end\n");
    fake.answer("FFMPEG", "EXIT", "1");
    const RunResult result = run_capture({fake.ffmpeg()});
    // Fatal on purpose, as the lines below dereference the optional.
    ASSERT_TRUE(result.stderr_text.has_value());
    EXPECT_LE(result.stderr_text->toUtf8().size(), KEPT_OUTPUT_BYTES);
    // Moving the cut to a line start may cost only part of one line, so the kept text stays within
    // 100 bytes of the limit.
    EXPECT_GT(result.stderr_text->toUtf8().size(), KEPT_OUTPUT_BYTES - 100);
    // Kept and dropped bytes together account for everything written, and the last words come on
    // top of the 200000000 bytes of flood.
    EXPECT_GT(result.stderr_dropped + result.stderr_text->toUtf8().size(), 200000000);
    EXPECT_TRUE(result.stderr_text->startsWith(QStringLiteral("frame= flood"))) << qPrintable(result.stderr_text->left(80));
    EXPECT_TRUE(result.stderr_text->endsWith(QStringLiteral("flood\nthe last words\n")));
    // Each stream has its own tail: the flood on standard error pushes nothing out of standard
    // output.
    EXPECT_EQ(result.stdout_text, QStringLiteral("progress=end\n"));
    EXPECT_EQ(result.stdout_dropped, 0);
    const QString message = run_failure_message(QStringLiteral("ffmpeg"), result);
    EXPECT_TRUE(message.startsWith(QStringLiteral("ffmpeg 执行失败（退出码 1）：…"))) << qPrintable(message.left(80));
    EXPECT_TRUE(message.endsWith(QStringLiteral("flood\nthe last words"))) << qPrintable(message.right(80));
    // After a flood the detail is the last 3000 characters with the ellipsis in front, the reverse
    // of the long detail above, which keeps its first 3000 and ends with the ellipsis.
    EXPECT_EQ(message.size(), QStringLiteral("ffmpeg 执行失败（退出码 1）：…").size() + 3000);
}

// A process that ended (and was reaped) no longer runs; this one does.
TEST(ProcessRunning, TellsARunningProcessFromAnEndedOne)
{
    EXPECT_TRUE(process_running(QCoreApplication::applicationPid()));
    FakeTools fake;
    QProcess ended;
    ended.start(fake.ffmpeg(), {});
    ASSERT_TRUE(ended.waitForStarted());
    // Taken while QProcess still knows the process: after the end processId() gives 0, and the
    // check below would no longer ask about this child.
    const qint64 pid = ended.processId();
    EXPECT_TRUE(process_running(pid));
    ASSERT_TRUE(ended.waitForFinished());
    EXPECT_FALSE(process_running(pid));
    // Zero and -1 name no single process. To kill() they mean the caller's process group and all
    // processes it may signal, so a bare signal probe would report them as running.
    EXPECT_FALSE(process_running(0));
    EXPECT_FALSE(process_running(-1));
}

TEST(OutputTail, KeepsTheLastBytesFromALineOrCharacterStart)
{
    // Once the limit is passed, the cut moves on past the first newline in the kept bytes: of 14
    // bytes with limit 10, "two\nthree\n" would fit, but only "three\n" stays. Without a newline
    // the cut only avoids the inside of a character: of 9 bytes with limit 7 the first kept byte
    // would lie within the first "字", so 6 bytes stay. "xxyyyy" has neither and fills its limit of
    // 6.
    const struct {
        const char *name;
        QList<QByteArray> arrivals;
        qsizetype limit;
        QByteArray kept;
    } cases[] = {
        {"whole", {"ab\n", "cd"}, 8, "ab\ncd"},
        {"exactly_the_limit", {"abcd", "efgh"}, 8, "abcdefgh"},
        {"from_the_next_line", {"one\ntwo\nthree\n"}, 10, "three\n"},
        {"a_line_longer_than_the_limit", {"xxxxxxxxxxxx", "yyyy"}, 6, "xxyyyy"},
        {"never_inside_a_character", {"\xe5\xad\x97\xe5\xad\x97\xe5\xad\x97"}, 7, "\xe5\xad\x97\xe5\xad\x97"},
        {"many_small_arrivals", {"a\n", "b\n", "c\n", "d\n", "e\n", "f\n", "g\n"}, 5, "f\ng\n"},
    };
    for (const auto &c : cases) {
        OutputTail tail(c.limit);
        std::int64_t total = 0;
        for (const QByteArray &bytes : c.arrivals) {
            tail.append(bytes);
            total += bytes.size();
        }
        EXPECT_EQ(tail.bytes(), c.kept) << c.name;
        // The count includes the bytes given up to reach a line or character start:
        // "from_the_next_line" drops 14 - 6 = 8 bytes, though only 4 are over the limit.
        EXPECT_EQ(tail.dropped(), total - c.kept.size()) << c.name;
    }
}

// A tool that writes nothing for the silence limit (hung, stopped, waiting
// for what never comes) is ended, and the run says why.
class Silence : public ::testing::Test {
protected:
    // Short enough for a quick test; the failure text below shows this same limit as 0.2 seconds.
    void SetUp() override { set_silence_limit(std::chrono::milliseconds(200)); }
    void TearDown() override
    {
        set_silence_limit(DEFAULT_SILENCE_LIMIT);
        // Creates the awaited file, so a fake tool that is still waiting can finish. The folder
        // still exists here, as members are destroyed after TearDown.
        QFile(never()).open(QIODevice::WriteOnly);
    }
    QString never() const { return tmp.filePath(QStringLiteral("never")); }
    QTemporaryDir tmp;
};

TEST_F(Silence, ASilentToolIsEnded)
{
    FakeTools fake;
    fake.answer("FFPROBE", "WAIT_FOR_FILE", QFile::encodeName(never()));
    std::optional<QString> failure;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        // Runs off the main thread so that a runner that never ends the tool fails the test
        // instead of hanging it.
        failure = failure_of({fake.ffprobe()}, QStringLiteral("ffprobe"));
        finished = true;
    });
    // The flag is set after the text is stored, and the text is read only after join(), so the
    // plain optional needs no lock.
    const bool ended = test_support::wait_for([&] { return finished.load(); });
    if (!ended)
        QFile(never()).open(QIODevice::WriteOnly);
    worker.join();
    ASSERT_TRUE(ended);
    EXPECT_EQ(failure, QStringLiteral("ffprobe 已有 0.2 秒没有任何输出，已被结束"));
    // Zero leaves no time to wait: when the run returns, its tool must already be gone.
    EXPECT_TRUE(wait_for_tools_to_end(0));
}

// kill_running_tools() also refuses later starts until allow_tool_starts() is called, so TearDown
// lifts the refusal even when a test stops early.
class KillAll : public ::testing::Test {
protected:
    void TearDown() override { allow_tool_starts(); }
    QTemporaryDir tmp;
};

TEST_F(KillAll, RefusesStartsUntilAllowed)
{
    FakeTools fake;
    // Nothing is running yet; the call matters here for the refusal it leaves behind.
    kill_running_tools();
    EXPECT_TRUE(tool_starts_refused());
    try {
        run_capture({fake.ffmpeg()});
        FAIL() << "started";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("ffmpeg 未启动：正在结束所有工具"));
    }
    // No call was recorded, so the refusal came before any process was started.
    EXPECT_TRUE(fake.calls().isEmpty());

    allow_tool_starts();
    EXPECT_FALSE(tool_starts_refused());
    const RunResult result = run_capture({fake.ffmpeg()});
    EXPECT_EQ(result.exit_status, 0);
    EXPECT_FALSE(result.ended_by_kill);
    EXPECT_EQ(fake.calls().size(), 1);
}

TEST_F(KillAll, EndsARunningToolAndSaysSo)
{
    FakeTools fake;
    // The tool makes this file once it runs. Killing earlier could turn the run into a refusal,
    // which throws, and an exception leaving the worker's lambda would terminate the whole
    // program.
    const QString started = tmp.filePath(QStringLiteral("started"));
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(tmp.filePath(QStringLiteral("never"))));
    RunResult result;
    std::atomic<bool> finished = false;
    std::thread worker([&] {
        result = run_capture({fake.ffmpeg()});
        finished = true;
    });
    ASSERT_TRUE(test_support::wait_for([&] { return QFileInfo::exists(started); }));
    kill_running_tools();
    const bool ended = test_support::wait_for([&] { return finished.load(); });
    if (!ended)
        QFile(tmp.filePath(QStringLiteral("never"))).open(QIODevice::WriteOnly);
    worker.join();
    ASSERT_TRUE(ended);
    // Minus the number of SIGKILL. The status alone cannot tell who sent the signal; ended_by_kill
    // says that the runner did.
    EXPECT_EQ(result.exit_status, -9);
    EXPECT_TRUE(result.ended_by_kill);
    EXPECT_TRUE(wait_for_tools_to_end(0));
}

// How tools are ended: all of them, for leaving the program, or one
// group's.
struct Ending {
    // Names the test instance. With group true the test calls end_now() on a ToolGroup, otherwise
    // kill_running_tools().
    const char *name;
    bool group;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Ending &ending, std::ostream *os)
{
    *os << ending.name;
}

class JustStarting : public ::testing::TestWithParam<Ending> {
protected:
    void TearDown() override { allow_tool_starts(); }
    QTemporaryDir tmp;
};

TEST_P(JustStarting, EveryRunComesBackEnded)
{
    // The end lands anywhere in the start: before it, between the process
    // start and its registration, or after. Every run must come back.
    FakeTools fake;
    const QString release = tmp.filePath(QStringLiteral("release"));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    // Over the rounds the pause before the end grows from 0 to 19 × 250 = 4750 microseconds, which
    // moves the end through the stages of a start.
    for (int round = 0; round < 20; ++round) {
        // The kill of the round before still refuses starts. The group is new in each round for
        // the same reason: an ended group goes on refusing.
        allow_tool_starts();
        ToolGroup group;
        std::atomic<bool> finished = false;
        bool ended_by_kill = false;
        bool refused = false;
        std::thread worker([&] {
            // A Use applies to the thread that makes it, so it is made inside the worker. The
            // optional stays empty when all tools are to be ended.
            std::optional<ToolGroup::Use> use;
            if (GetParam().group)
                use.emplace(group);
            // Both outcomes are right: a run caught after its start returns with ended_by_kill,
            // one caught before it throws.
            try {
                ended_by_kill = run_capture({fake.ffmpeg()}).ended_by_kill;
            } catch (const ToolFailure &) {
                refused = true;
            }
            finished = true;
        });
        // Not a wait for anything: each round lets the start get a little
        // further before the end, which must catch it wherever it is.
        QThread::usleep(static_cast<unsigned long>(round * 250));
        if (GetParam().group)
            group.end_now();
        else
            kill_running_tools();
        // The run must return and its process must be gone; the second wait is skipped if the
        // first one fails.
        const bool ended = test_support::wait_for([&] { return finished.load(); }) && wait_for_tools_to_end(20000);
        if (!ended)
            QFile(release).open(QIODevice::WriteOnly); // let the missed tool go
        worker.join();
        ASSERT_TRUE(ended) << "round " << round;
        EXPECT_TRUE(ended_by_kill || refused) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, JustStarting,
                         ::testing::Values(Ending{"AllOfThem", false}, Ending{"OneGroup", true}),
                         [](const ::testing::TestParamInfo<Ending> &info) { return info.param.name; });

// Ending one group of tools ends its running tool and refuses its starts;
// a tool of another group, or of none, runs on to its end and may start.
TEST(ToolGroups, EndingOneGroupLeavesTheOthersRunning)
{
    FakeTools fake;
    QTemporaryDir tmp;
    const QString started = tmp.filePath(QStringLiteral("started"));
    const QString gate = tmp.filePath(QStringLiteral("gate"));
    const test_support::TouchOnExit let_go{gate};
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(gate));
    ToolGroup ended;
    ToolGroup other;
    // A null group means a run outside any group. The atomic member makes the struct impossible to
    // copy or move, hence a plain array and not a vector.
    struct Run {
        const ToolGroup *group;
        RunResult result;
        std::atomic<bool> finished = false;
    };
    Run runs[3] = {{&ended, {}}, {&other, {}}, {nullptr, {}}};
    std::vector<std::thread> workers;
    for (Run &run : runs) {
        // The captured reference names the array element, not the loop variable, so it stays valid
        // until the threads are joined.
        workers.emplace_back([&run, &fake] {
            std::optional<ToolGroup::Use> use;
            if (run.group)
                use.emplace(*run.group);
            run.result = run_capture({fake.ffmpeg()});
            run.finished = true;
        });
    }
    // Each fake tool adds a line to the same file when it starts, so three lines mean that all
    // three run.
    const auto started_count = [&] { return QString::fromUtf8(test_support::file_bytes(started)).count(u'\n'); };
    const bool all_started = test_support::wait_for([&] { return started_count() == 3; });
    // Ending the group before its tool has started would make that run throw inside its thread.
    if (all_started)
        ended.end_now();
    const bool first_ended = all_started && test_support::wait_for([&] { return runs[0].finished.load(); });
    // Must be read before the gate file appears, since after that the other two tools end by
    // themselves.
    const bool others_running = !runs[1].finished && !runs[2].finished;
    QFile(gate).open(QIODevice::WriteOnly);
    for (std::thread &worker : workers)
        worker.join();
    ASSERT_TRUE(first_ended);
    EXPECT_TRUE(others_running);
    EXPECT_TRUE(ended.ended());
    EXPECT_TRUE(runs[0].result.ended_by_kill);
    EXPECT_EQ(runs[0].result.exit_status, -9);
    for (const int k : {1, 2}) {
        EXPECT_FALSE(runs[k].result.ended_by_kill) << k;
        EXPECT_EQ(runs[k].result.exit_status, 0) << k;
    }

    // Only the ended group refuses.
    EXPECT_FALSE(tool_starts_refused());
    // On a thread of its own, so that the Use never touches the main thread; the last check of
    // tool_starts_refused_here() confirms that.
    std::thread([&] {
        const ToolGroup::Use use(ended);
        EXPECT_TRUE(tool_starts_refused_here());
        EXPECT_THROW(run_capture({fake.ffmpeg()}), EndedByStop);
    }).join();
    std::thread([&] {
        const ToolGroup::Use use(other);
        EXPECT_FALSE(tool_starts_refused_here());
        // The gate file exists by now, so the tool finds what it waits for and exits with 0.
        EXPECT_EQ(run_capture({fake.ffmpeg()}).exit_status, 0);
    }).join();
    EXPECT_FALSE(tool_starts_refused_here());
    EXPECT_TRUE(wait_for_tools_to_end(20000));
}

} // namespace
