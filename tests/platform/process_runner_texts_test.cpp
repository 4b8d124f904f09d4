/*
 * Checks the rules of the runner that need no child process: decoding of output, texts and codes
 * of failed starts, quoting and length of command lines, and exit statuses. Where systems differ,
 * the system is passed as an OsKind, so the Windows and macOS rules are checked on whatever system
 * runs the tests. Most cases stand in tables that pair an input with its exact result.
 */
#include "support/printers.h"
#include "platform/process_runner.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

TEST(DecodeToolOutput, Utf8ElseSystemElseAbsent)
{
    // Empty output is a text that is present and empty; only bytes that cannot be decoded give no
    // value.
    EXPECT_EQ(decode_tool_output(QByteArray()), QString());
    EXPECT_EQ(decode_tool_output("a\r\nb\rc\n"), QStringLiteral("a\nb\nc\n"));
    EXPECT_EQ(decode_tool_output("\xe4\xb8\xad\xe6\x96\x87.mp3"), QStringLiteral("中文.mp3"));
    // Here the system encoding is UTF-8 as well, so broken UTF-8 is absent.
    EXPECT_FALSE(decode_tool_output("\xff\xfe broken").has_value());
}

TEST(StartFailure, TextPerSystem)
{
    // The Windows text leaves out the program's path, although it is passed; the other form quotes
    // it at the end.
    EXPECT_EQ(start_failure_text(OsKind::Windows, 206, QStringLiteral("文件名或扩展名太长。"),
                                 QStringLiteral("C:\\ffbin\\ffmpeg.exe")),
              QStringLiteral("[WinError 206] 文件名或扩展名太长。"));
    EXPECT_EQ(start_failure_text(OsKind::Other, 2, QStringLiteral("No such file or directory"),
                                 QStringLiteral("/x/ffmpeg")),
              QStringLiteral("[Errno 2] No such file or directory: '/x/ffmpeg'"));
}

// Which code of a failed start means a command line too long, per system.
TEST(StartFailure, TooLongByCodePerSystem)
{
    // The same number means different things per system: 206 is too long only on Windows, 7
    // (E2BIG) only on the others.
    EXPECT_TRUE(start_failure_is_too_long(OsKind::Windows, 206));
    EXPECT_FALSE(start_failure_is_too_long(OsKind::Windows, 7));
    EXPECT_TRUE(start_failure_is_too_long(OsKind::Other, 7));
    EXPECT_TRUE(start_failure_is_too_long(OsKind::MacOS, 7));
    EXPECT_FALSE(start_failure_is_too_long(OsKind::Other, 206));
    EXPECT_FALSE(start_failure_is_too_long(OsKind::Other, 2));
}

TEST(WindowsCommandLine, QuotesAsTheCRuntimeReadsBack)
{
    // Quotes are added only for a space or an empty argument. Backslashes are doubled only in
    // front of a quote: a\\b stays as it is, a\"b becomes a\\\"b, and in "C:\dir name\\" the last
    // one is doubled because the closing quote follows it.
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

TEST(CommandLineTooLong, OnlyWindowsIsCheckedBeforeTheStart)
{
    // CreateProcess counts the terminating null within its limit, and the
    // line is measured as quoted.
    const QString fits(WINDOWS_COMMAND_LINE_LIMIT - 1, QLatin1Char('a'));
    const QString one_over(WINDOWS_COMMAND_LINE_LIMIT, QLatin1Char('a'));
    // The two added quotes count: limit - 3 spaces make a line of limit - 1 characters, which
    // leaves room for the null, while limit - 2 spaces fill the limit and are too long.
    const QString spaces_that_fit(WINDOWS_COMMAND_LINE_LIMIT - 3, QLatin1Char(' '));
    const QString spaces_over(WINDOWS_COMMAND_LINE_LIMIT - 2, QLatin1Char(' '));
    // In "WindowsSeparatorsCount" the arguments have limit - 2 and 1 characters; the space between
    // them brings the line to the limit, one too many.
    const struct {
        const char *name;
        OsKind os;
        QStringList cmd;
        bool too_long;
    } cases[] = {
        {"WindowsShort", OsKind::Windows, {QStringLiteral("ffmpeg.exe"), QStringLiteral("-i")}, false},
        {"WindowsAtTheLimit", OsKind::Windows, {fits}, false},
        {"WindowsOneOver", OsKind::Windows, {one_over}, true},
        {"WindowsQuotesFit", OsKind::Windows, {spaces_that_fit}, false},
        {"WindowsQuotesCount", OsKind::Windows, {spaces_over}, true},
        {"WindowsSeparatorsCount", OsKind::Windows, {fits.left(fits.size() - 1), QStringLiteral("b")}, true},
        {"LinuxLeavesItToTheSystem", OsKind::Other, {one_over}, false},
        {"MacLeavesItToTheSystem", OsKind::MacOS, {one_over}, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(command_line_too_long(c.os, c.cmd), c.too_long) << c.name;
}

// When crashed is set on Linux or macOS, exit_code holds the signal number. The status is 64 bits
// wide because Windows statuses such as 3221225786 do not fit a 32-bit int.
struct ExitStatusCase {
    const char *name;
    OsKind os;
    bool crashed;
    int exit_code;
    std::int64_t status;
};

void PrintTo(const ExitStatusCase &c, std::ostream *os) { *os << c.name; }

class ToolExitStatus : public ::testing::TestWithParam<ExitStatusCase> {};

TEST_P(ToolExitStatus, FollowsEachSystemsRule)
{
    const ExitStatusCase &c = GetParam();
    // On Windows the code is read as unsigned: -1073741510 + 4294967296 = 3221225786. Elsewhere a
    // crash gives the negated signal, and a crash with code 0 gives -1, so that it cannot pass for
    // success.
    EXPECT_EQ(tool_exit_status(c.os, c.crashed, c.exit_code), c.status);
}

INSTANTIATE_TEST_SUITE_P(
    PerSystem, ToolExitStatus,
    ::testing::Values(
        ExitStatusCase{"LinuxSuccess", OsKind::Other, false, 0, 0},
        ExitStatusCase{"LinuxFailure", OsKind::Other, false, 1, 1},
        ExitStatusCase{"LinuxKilledBySignal", OsKind::Other, true, 9, -9},
        ExitStatusCase{"LinuxCrashWithoutSignal", OsKind::Other, true, 0, -1},
        ExitStatusCase{"MacKilledBySignal", OsKind::MacOS, true, 11, -11},
        ExitStatusCase{"WindowsFailure", OsKind::Windows, false, 1, 1},
        // 0xC000013A, a tool ended by Ctrl-C.
        ExitStatusCase{"WindowsStatusIsUnsigned", OsKind::Windows, false, -1073741510, 3221225786},
        // 0xC0000005, an access violation: the status as the system gave it.
        ExitStatusCase{"WindowsCrashKeepsItsStatus", OsKind::Windows, true, -1073741819, 3221225477}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
