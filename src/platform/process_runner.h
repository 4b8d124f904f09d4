#pragma once

#include "common/os_kind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace mirdavel::platform {

// What one tool run yields. A stream that could not be decoded is absent.
struct RunResult {
    std::int64_t exit_status = 0;
    std::optional<QString> stdout_text;
    std::optional<QString> stderr_text;
    // kill_running_tools() was called while the tool ran: whatever it wrote
    // is unfinished, even when it managed to exit with status 0.
    bool ended_by_kill = false;
};

// Runs the argument list (tool path first) without a shell and without a
// console window, waits for it without a time limit and returns what it
// wrote. A non-zero exit status is no error here; a tool that cannot be
// started throws StartFailure, and one refused after kill_running_tools()
// throws ToolFailure. Standard input is the null device.
RunResult run_capture(const QStringList &cmd);

// As run_capture, but a non-zero exit status throws ToolFailure with the
// tool's own explanation; `what` names the tool in the message.
RunResult _run_or_raise(const QStringList &cmd, const QString &what = QStringLiteral("ffmpeg"));

// The message of a failed run: "{what} 执行失败（退出码 {status}）：{detail}".
QString run_failure_message(const QString &what, const RunResult &result);

// Tool output as text: UTF-8 when it is valid UTF-8 (ffmpeg writes names and
// messages in UTF-8 everywhere), else the system's encoding, else absent.
// Line ends are unified to LF.
std::optional<QString> decode_tool_output(const QByteArray &bytes);

// "[WinError N] description" on Windows; "[Errno N] description: 'program'"
// elsewhere.
QString start_failure_text(OsKind os, int code, const QString &description,
                           const QString &program);

// The exit status a run reports on `os` for the status the system gave
// (QProcess's exit code, and whether the tool crashed). Windows gives its
// 32-bit status unsigned; elsewhere a tool killed by a signal reports the
// negated signal number, and never counts as success.
std::int64_t tool_exit_status(OsKind os, bool crashed, int exit_code);

// The command line that Windows gets for an argument list, quoted as the
// Microsoft C runtime reads it back.
QString windows_command_line(const QStringList &cmd);

// CreateProcess refuses command lines longer than this (in UTF-16 units).
inline constexpr qsizetype WINDOWS_COMMAND_LINE_LIMIT = 32767;
inline constexpr int WINDOWS_ERROR_FILENAME_EXCED_RANGE = 206;

// Whether the command line of the argument list is too long to start on
// `os`. Only Windows is checked before the start; elsewhere the system's own
// limit shows as a failed start.
bool command_line_too_long(OsKind os, const QStringList &cmd);

} // namespace mirdavel::platform
