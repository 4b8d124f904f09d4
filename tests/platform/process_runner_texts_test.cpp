#include "support/printers.h"
#include "platform/process_runner.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

TEST(DecodeToolOutput, Utf8ElseSystemElseAbsent)
{
    EXPECT_EQ(decode_tool_output(QByteArray()), QString());
    EXPECT_EQ(decode_tool_output("a\r\nb\rc\n"), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(decode_tool_output("\xe4\xb8\xad\xe6\x96\x87.mp3"), QStringLiteral("中文.mp3"));
    // Here the system encoding is UTF-8 as well, so broken UTF-8 is absent.
    EXPECT_FALSE(decode_tool_output("\xff\xfe broken").has_value());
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
