#include "support/printers.h"
#include "support/fake_tools.h"
#include "common/error.h"
#include "platform/process_runner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;
using test_support::FakeTools;

namespace {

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
    const RunResult result = _run_capture({fake.ffmpeg(), QStringLiteral("-x"), QStringLiteral("a b")});
    EXPECT_EQ(result.exit_status, 3);
    EXPECT_EQ(result.stdout_text, QStringLiteral("out\nline\nend"));
    EXPECT_EQ(result.stderr_text, QStringLiteral("错误"));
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
    EXPECT_EQ(failure_of({fake.ffmpeg()}), QStringLiteral("ffmpeg 执行失败（退出码 1）：无错误输出"));

    fake.answer("FFMPEG", "STDERR", "  bad input \n");
    fake.answer("FFMPEG", "EXIT", "254");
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
    for (int i = 0; i < 5000; ++i)
        text += (i < 2999 ? "x" : "\xe5\xad\x97"); // "字" from the 3000th on
    fake.answer("FFMPEG", "STDERR", text);
    const QString message = failure_of({fake.ffmpeg()});
    const QString prefix = QStringLiteral("ffmpeg 执行失败（退出码 1）：");
    EXPECT_EQ(message, prefix + QString(2999, QLatin1Char('x')) + QStringLiteral("字…"));
}

TEST(RunOrRaise, CrashIsNeverSuccess)
{
    RunResult crashed{-11, QString(), QString()};
    EXPECT_EQ(run_failure_message(QStringLiteral("ffmpeg"), crashed),
              QStringLiteral("ffmpeg 执行失败（退出码 -11）：无错误输出"));
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("crash"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nkill -SEGV $$\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);
    const RunResult result = _run_capture({script});
    EXPECT_EQ(result.exit_status, -11);
}

TEST(DecodeToolOutput, Utf8ElseSystemElseAbsent)
{
    EXPECT_EQ(decode_tool_output(QByteArray()), QString());
    EXPECT_EQ(decode_tool_output("a\r\nb\rc\n"), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(decode_tool_output("\xe4\xb8\xad\xe6\x96\x87.mp3"), QStringLiteral("中文.mp3"));
    // Here the system encoding is UTF-8 as well, so broken UTF-8 is absent.
    EXPECT_FALSE(decode_tool_output("\xff\xfe broken").has_value());
}

TEST(StartFailure, ToolThatCannotStart)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("ffmpeg"));
    try {
        _run_capture({missing, QStringLiteral("-version")});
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
        _run_capture({plain});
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
    for (int i = 0; i < 64; ++i)
        cmd << QString(128 * 1024 - 1, QLatin1Char('a'));
    try {
        _run_capture(cmd);
        FAIL() << "started";
    } catch (const StartFailure &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("[Errno 7] Argument list too long")))
            << qPrintable(failure.message().left(200));
    }
}

TEST(StartFailure, TextPerSystem)
{
    EXPECT_EQ(start_failure_text(OsKind::Windows, 206, QStringLiteral("文件名或扩展名太长。"),
                                 QStringLiteral("C:\\ffbin\\ffmpeg.exe")),
              QStringLiteral("[WinError 206] 文件名或扩展名太长。"));
    EXPECT_EQ(start_failure_text(OsKind::Other, 2, QStringLiteral("No such file or directory"),
                                 QStringLiteral("/x/ffmpeg")),
              QStringLiteral("[Errno 2] No such file or directory: '/x/ffmpeg'"));
}

TEST(WindowsCommandLine, QuotesAsTheCRuntimeReadsBack)
{
    const struct {
        QStringList args;
        const char *line;
    } cases[] = {
        {{QStringLiteral("C:\\ff\\ffmpeg.exe"), QStringLiteral("-i"), QStringLiteral("a b.mp3")},
         "C:\\ff\\ffmpeg.exe -i \"a b.mp3\""},
        {{QStringLiteral("x"), QString()}, "x \"\""},
        {{QStringLiteral("say \"hi\"")}, "\"say \\\"hi\\\"\""},
        {{QStringLiteral("C:\\dir name\\")}, "\"C:\\dir name\\\\\""},
        {{QStringLiteral("a\\\\b"), QStringLiteral("a\\\"b")}, "a\\\\b a\\\\\\\"b"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(windows_command_line(c.args), QString::fromLatin1(c.line)) << c.line;
}

} // namespace
