#pragma once

#include "common/os_kind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace mirdavel::platform {

// What one tool run yields. A stream that could not be decoded is absent.
struct RunResult {
    std::int64_t exit_status = 0;
    std::optional<QString> stdout_text;
    std::optional<QString> stderr_text;
    // The program-wide kill (kill_running_tools) or the end of the tool's
    // group (ToolGroup::end_now) came while the tool ran: whatever it wrote
    // is unfinished, even when it managed to exit with status 0.
    bool ended_by_kill = false;
    // The tool wrote nothing on either stream for this long and was ended
    // (see set_silence_limit); whatever it wrote is unfinished.
    std::optional<std::chrono::milliseconds> ended_after_silence;
    // Bytes dropped from the start of each stream to keep only its tail
    // (see OutputTail); 0 when the stream was kept whole.
    std::int64_t stdout_dropped = 0;
    std::int64_t stderr_dropped = 0;
};

// How much of each stream a run keeps unless told otherwise: every output
// the program reads whole (a probe's JSON, a silence scan's log of a day
// of audio) fits, and a tool that floods its output cannot take the
// program's memory with it.
inline constexpr qsizetype KEPT_OUTPUT_BYTES = 8 * 1024 * 1024;

// A tool that writes nothing on either stream for this long is ended,
// unless set_silence_limit() says otherwise. ffmpeg's "-progress" report
// comes every half second while it works; ffprobe answers in moments.
inline constexpr std::chrono::milliseconds DEFAULT_SILENCE_LIMIT{300'000};

// The silence limit of the runs started from now on, for the whole
// program; zero or less: a silent tool is waited for without end.
void set_silence_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds silence_limit();

// The last bytes of a stream, kept as they arrive: at most `limit` of them
// (and twice that while arriving). A tail cut from a longer stream begins
// at the start of a line when one lies within it, else at the start of a
// UTF-8 character, so it still decodes and its first line is whole.
class OutputTail {
public:
    explicit OutputTail(qsizetype limit) : m_limit(limit) {}
    void append(const QByteArray &bytes);
    QByteArray bytes() const;
    // How many bytes before bytes() were dropped.
    std::int64_t dropped() const { return m_total - bytes().size(); }

private:
    qsizetype m_limit;
    QByteArray m_buffer;
    std::int64_t m_total = 0;
};

// Each piece of standard output as it arrives, while the tool still runs
// (ffmpeg's "-progress" report is read so); pieces end anywhere, also
// inside a line. Called on the thread that runs the tool.
using OutputWatcher = std::function<void(const QByteArray &chunk)>;

// Runs the argument list (tool path first) without a shell and without a
// console window, waits for it and returns what it wrote: the last
// `kept_bytes` of each stream. `on_stdout`, when given, also sees all of
// standard output as it arrives. A tool silent for longer than the silence
// limit is ended (ended_after_silence). A non-zero exit status is no error
// here; a tool that cannot be started throws StartFailure (CommandLineTooLong
// when its command line was too long), and one refused
// after kill_running_tools() or the end of the calling thread's tool group
// (tool_registry.h) throws EndedByStop. Standard input is the null device.
RunResult run_capture(const QStringList &cmd, qsizetype kept_bytes = KEPT_OUTPUT_BYTES,
                      const OutputWatcher &on_stdout = {});

// The answers of runs that only read a file (probes, scans), kept to be
// asked again: while a memo is in use on a thread, each run of that thread
// without an output watcher whose argument list succeeded before gets the
// same result at once. Only valid while the file read stays as it was; the
// caller keeps one memo per version of a file.
class RunMemo {
public:
    // Puts `memo` in use on the calling thread for this object's life.
    class Use {
    public:
        explicit Use(RunMemo &memo);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        RunMemo *m_previous;
    };

    std::optional<RunResult> find(const QStringList &cmd) const;
    void keep(const QStringList &cmd, const RunResult &result);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::u16string, RunResult> m_results;
};

// As run_capture, but a non-zero exit status throws ToolFailure with the
// tool's own explanation; `what` names the tool in the message.
RunResult _run_or_raise(const QStringList &cmd, const QString &what = QStringLiteral("ffmpeg"));

// Whether a process with this id runs on this computer now (one that is
// there but not ours to signal counts as running). A finished process's id
// may be taken by another, so "running" can be wrong, never "not running".
bool process_running(qint64 pid);

// The message of a failed run: "{what} 执行失败（退出码 {status}）：{detail}";
// the detail of a stream whose start was dropped is "…" and its last
// characters. A run ended for its silence says so instead.
QString run_failure_message(const QString &what, const RunResult &result);

// "{what} 已有 {seconds} 秒没有任何输出，已被结束".
QString silence_failure_message(const QString &what, std::chrono::milliseconds silence);
// The seconds of a silence as such messages write them: "300", "0.25".
QString silence_seconds_text(std::chrono::milliseconds silence);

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
// The POSIX "Argument list too long" (E2BIG), the same number on Linux and
// macOS.
inline constexpr int POSIX_E2BIG = 7;

// Whether the error code of a failed start on `os` means a command line
// too long for it: such a start throws CommandLineTooLong (common/error.h).
bool start_failure_is_too_long(OsKind os, int code);

// Whether the command line of the argument list is too long to start on
// `os`. Only Windows is checked before the start; elsewhere the system's own
// limit shows as a failed start.
bool command_line_too_long(OsKind os, const QStringList &cmd);

} // namespace mirdavel::platform
