/*
 * Runs a command-line tool to its end, keeps the tail of both its output streams, and turns
 * failures into exceptions or message text. _run_or_raise() calls run_capture(), which answers
 * from the calling thread's memo when it can and otherwise calls run_tool(). There the bytes go
 * from the process through two OutputTail buffers to decode_tool_output(), while a timer restarted
 * by each arrival tells whether the tool has fallen silent. Two pieces of state outlive a run: the
 * silence limit, shared by all threads, and the memo pointer, which each thread has for itself.
 */
#include "platform/process_runner.h"

#include "common/error.h"
#include "platform/process_runner_system.h"
#include "platform/tool_registry.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

#include <algorithm>
#include <atomic>

namespace mirdavel::platform {

namespace {

constexpr qsizetype MAX_DETAIL_CHARS = 3000;

// How often a waiting run looks at its tool's silence: often enough to end
// it soon after the limit, rarely enough to cost nothing.
constexpr std::chrono::milliseconds LONGEST_SILENCE_CHECK{1000};
constexpr std::chrono::milliseconds SHORTEST_SILENCE_CHECK{10};

// Atomic because runs on several threads may read it while another sets it. A run reads it once,
// after its tool has started, so a later change does not reach a run already waiting.
std::atomic<std::chrono::milliseconds::rep> silence_limit_ms{DEFAULT_SILENCE_LIMIT.count()};

int silence_check_ms(std::chrono::milliseconds limit)
{
    // waitForFinished() takes -1 as "no timeout", so without a limit the run never wakes to check.
    if (limit.count() <= 0)
        return -1;
    // A quarter of the limit, held between the two bounds: 300000 ms gives 75000, cut to 1000; 100
    // ms gives 25; 20 ms gives 5, raised to 10.
    return static_cast<int>(std::clamp(limit / 4, SHORTEST_SILENCE_CHECK, LONGEST_SILENCE_CHECK).count());
}

// The position of the n-th character from the start (UTF-16 units), never
// inside a surrogate pair.
qsizetype after_characters(const QString &text, qsizetype count)
{
    qsizetype cut = 0;
    for (qsizetype chars = 0; chars < count && cut < text.size(); ++chars)
        cut += (text.at(cut).isHighSurrogate() && cut + 1 < text.size()) ? 2 : 1;
    return cut;
}

// The position where the last `count` characters begin.
qsizetype before_last_characters(const QString &text, qsizetype count)
{
    qsizetype cut = text.size();
    for (qsizetype chars = 0; chars < count && cut > 0; ++chars)
        cut -= (text.at(cut - 1).isLowSurrogate() && cut >= 2 && text.at(cut - 2).isHighSurrogate()) ? 2 : 1;
    return cut;
}

// QProcess keeps only the system's description of a start failure; the
// code is recovered by finding the description it belongs to.
int error_code_for(const QString &error_string)
{
    // Codes are tried upwards and the first match wins. Only the end of the text is compared,
    // because the failed call may stand in front of the description. Codes without a description
    // are skipped, since every text ends with an empty one.
    for (int code = 1; code < 1300; ++code) {
        const QString description = system_error_description(code);
        if (!description.isEmpty() && error_string.endsWith(description))
            return code;
    }
    return 0;
}

QString system_description(int code, const QString &fallback)
{
    // Code 0 is what error_code_for() gives for a text it could not place; the caller's wording is
    // then kept.
    if (code == 0)
        return fallback;
    return system_error_description(code);
}

// The length check before a start and a real failed start both end here, so a command line that is
// too long gives the same exception type either way.
[[noreturn]] void throw_start_failure(int code, const QString &description, const QString &program)
{
    const QString text = start_failure_text(current_os(), code, description, program);
    if (start_failure_is_too_long(current_os(), code))
        throw CommandLineTooLong(text);
    throw StartFailure(text);
}

QString unify_line_ends(QString text)
{
    // The pairs must go first: replacing single CRs before them would turn "a\r\nb" into "a\n\nb",
    // with an empty line the tool never wrote.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

std::optional<QString> decode_tool_output(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    // The conversion happens when the decoder's result becomes a QString, so hasError() can be
    // asked only after that.
    if (utf8.hasError()) {
        QStringDecoder system(QStringConverter::System);
        text = system(bytes);
        if (system.hasError())
            return std::nullopt;
    }
    return unify_line_ends(std::move(text));
}

void set_silence_limit(std::chrono::milliseconds limit)
{
    silence_limit_ms.store(limit.count());
}

std::chrono::milliseconds silence_limit()
{
    return std::chrono::milliseconds(silence_limit_ms.load());
}

void OutputTail::append(const QByteArray &bytes)
{
    // Counts trimmed bytes too; bytes() and dropped() need the full length to tell a whole stream
    // from a cut one.
    m_total += bytes.size();
    m_buffer += bytes;
    // Trimmed in steps, so a flood costs a copy per `limit` bytes at most.
    if (m_buffer.size() > 2 * m_limit)
        m_buffer.remove(0, m_buffer.size() - m_limit);
}

QByteArray OutputTail::bytes() const
{
    // With a limit of 8, "abc\ndefghij" (11 bytes) leaves the tail "\ndefghij"; cutting after its
    // newline gives "defghij", and dropped() reports 4.
    if (m_total <= m_limit)
        return m_buffer;
    QByteArray tail = m_buffer.right(m_limit);
    const qsizetype line_end = tail.indexOf('\n');
    // A newline that is the tail's last byte is no use as a cut, since nothing would remain after
    // it.
    if (line_end >= 0 && line_end + 1 < tail.size())
        return tail.mid(line_end + 1);
    qsizetype start = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. A cut inside "é" (C3 A9) leaves A9 in
    // front, which alone would make the whole tail invalid UTF-8.
    while (start < tail.size() && (static_cast<unsigned char>(tail.at(start)) & 0xC0) == 0x80)
        ++start;
    return tail.mid(start);
}

namespace {

// Null while no RunMemo::Use is alive on this thread.
thread_local RunMemo *t_memo = nullptr;

std::u16string memo_key(const QStringList &cmd)
{
    // The zero character cannot occur inside a real argument, so {"a b"} and {"a", "b"} get
    // different keys.
    return cmd.join(QChar(0)).toStdU16String();
}

RunResult run_tool(const QStringList &cmd, qsizetype kept_bytes, const OutputWatcher &on_stdout)
{
    const QString program = cmd.value(0);
    if (command_line_too_long(current_os(), cmd)) {
        throw_start_failure(WINDOWS_ERROR_FILENAME_EXCED_RANGE,
                            system_description(WINDOWS_ERROR_FILENAME_EXCED_RANGE, {}), program);
    }

    const BusyTool busy(program);
    QProcess process;
    process.setProgram(program);
    process.setArguments(cmd.mid(1));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // A tool that reads standard input anyway gets end-of-file at once
    // instead of the program's terminal.
    process.setStandardInputFile(QProcess::nullDevice());
    prepare_tool_start(process);

    // Each stream is taken as it arrives (QProcess reads a pipe's worth at
    // a time, also inside its waits), so only its tail is ever held, and
    // every arrival shows the tool is alive.
    OutputTail out(kept_bytes);
    OutputTail err(kept_bytes);
    QElapsedTimer quiet;
    quiet.start();
    const auto take_stdout = [&] {
        const QByteArray chunk = process.readAllStandardOutput();
        // Keeps the watcher from being called with an empty piece, as the last call after the
        // tool's end often finds nothing new.
        if (chunk.isEmpty())
            return;
        out.append(chunk);
        if (on_stdout)
            on_stdout(chunk);
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        take_stdout();
        quiet.restart();
    });
    QObject::connect(&process, &QProcess::readyReadStandardError, [&] {
        err.append(process.readAllStandardError());
        quiet.restart();
    });

    process.start();
    if (!process.waitForStarted(-1)) {
        const QString error_string = process.errorString();
        const int code = error_code_for(error_string);
        throw_start_failure(code, system_description(code, error_string), program);
    }
    tool_started(process.processId());
    const std::chrono::milliseconds limit = silence_limit();
    bool ended_by_kill = false;
    bool refused = false;
    bool silent = false;
    {
        const RunningTool running(process.processId());
        // The time spent on starting the tool must not count as its silence.
        quiet.restart();
        while (!process.waitForFinished(silence_check_ms(limit))) {
            // waitForFinished() also returns false when the process had already ended before the
            // call. Without this check such a run would loop on and be taken for a silent one.
            if (process.state() == QProcess::NotRunning)
                break;
            if (limit.count() > 0 && quiet.elapsed() >= limit.count()) {
                // Stopped, hung or waiting for something that never comes.
                silent = true;
                kill_tool(process.processId());
                // The killed process must be gone before its exit status and last output are read
                // below.
                process.waitForFinished(-1);
                break;
            }
        }
        // Both answers must be taken while `running` still exists; it is destroyed at the end of
        // this block.
        ended_by_kill = running.ended_by_kill();
        refused = running.refused();
    }
    if (refused)
        throw ToolFailure(QCoreApplication::translate("Platform", "%1 未运行：同时运行的工具过多")
                              .arg(QFileInfo(program).completeBaseName()));

    RunResult result;
    result.ended_by_kill = ended_by_kill;
    result.exit_status = tool_exit_status(current_os(), process.exitStatus() == QProcess::CrashExit,
                                          process.exitCode());
    if (silent)
        result.ended_after_silence = limit;
    // Collects what is still buffered after the process ended, before the tails are decoded.
    take_stdout();
    err.append(process.readAllStandardError());
    result.stdout_text = decode_tool_output(out.bytes());
    result.stderr_text = decode_tool_output(err.bytes());
    result.stdout_dropped = out.dropped();
    result.stderr_dropped = err.dropped();
    return result;
}

} // namespace

// Remembers the memo in use before, so that uses can nest. They must end in reverse order and on
// the thread that began them, or the wrong pointer is restored.
RunMemo::Use::Use(RunMemo &memo) : m_previous(t_memo)
{
    t_memo = &memo;
}

RunMemo::Use::~Use()
{
    t_memo = m_previous;
}

std::optional<RunResult> RunMemo::find(const QStringList &cmd) const
{
    // The lock covers the copy into the return value too, so a keep() on another thread cannot
    // change the result while it is copied.
    std::lock_guard lock(m_mutex);
    const auto it = m_results.find(memo_key(cmd));
    if (it == m_results.end())
        return std::nullopt;
    return it->second;
}

void RunMemo::keep(const QStringList &cmd, const RunResult &result)
{
    std::lock_guard lock(m_mutex);
    m_results.insert_or_assign(memo_key(cmd), result);
}

RunResult run_capture(const QStringList &cmd, qsizetype kept_bytes, const OutputWatcher &on_stdout)
{
    // A kept result has no pieces to hand out as they arrive, so a run with a watcher neither
    // reads nor fills the memo.
    RunMemo *memo = on_stdout ? nullptr : t_memo;
    if (memo) {
        if (std::optional<RunResult> kept = memo->find(cmd))
            return *std::move(kept);
    }
    RunResult result = run_tool(cmd, kept_bytes, on_stdout);
    // A failure may pass (a tool busy elsewhere, a stop): it is asked again.
    if (memo && result.exit_status == 0 && !result.ended_by_kill && !result.ended_after_silence)
        memo->keep(cmd, result);
    return result;
}

QString run_failure_message(const QString &what, const RunResult &result)
{
    // Comes first because the exit status of a tool ended by this program explains nothing.
    if (result.ended_after_silence)
        return silence_failure_message(what, *result.ended_after_silence);
    // The stream is chosen before stripping: white space alone on standard
    // error hides standard output.
    QString detail;
    bool start_dropped = false;
    if (result.stderr_text && !result.stderr_text->isEmpty()) {
        detail = *result.stderr_text;
        start_dropped = result.stderr_dropped > 0;
    } else if (result.stdout_text && !result.stdout_text->isEmpty()) {
        detail = *result.stdout_text;
        start_dropped = result.stdout_dropped > 0;
    }
    detail = detail.trimmed();
    // Characters are counted, not UTF-16 units, and a surrogate pair is
    // never split. Of a stream kept only as its tail, the last lines
    // explain; the first ones are long gone.
    if (start_dropped) {
        detail = QChar(0x2026) + detail.mid(before_last_characters(detail, MAX_DETAIL_CHARS));
    } else if (detail.size() > MAX_DETAIL_CHARS) {
        // The size counts UTF-16 units and is only a quick first test: 1600 emoji of two units
        // each measure 3200 but are 1600 characters, so the cut lands at the end and nothing is
        // removed.
        const qsizetype cut = after_characters(detail, MAX_DETAIL_CHARS);
        if (cut < detail.size())
            detail = detail.left(cut) + QChar(0x2026);
    }
    if (detail.isEmpty())
        detail = QCoreApplication::translate("Platform", "无错误输出");
    return QCoreApplication::translate("Platform", "%1 执行失败（退出码 %2）：%3").arg(what).arg(result.exit_status).arg(detail);
}

QString silence_failure_message(const QString &what, std::chrono::milliseconds silence)
{
    return QCoreApplication::translate("Platform", "%1 已有 %2 秒没有任何输出，已被结束")
        .arg(what, silence_seconds_text(silence));
}

QString silence_seconds_text(std::chrono::milliseconds silence)
{
    // Twelve significant digits keep the milliseconds of long limits: 1234567 ms reads "1234.567",
    // where the default six would give "1234.57".
    return QString::number(static_cast<double>(silence.count()) / 1000.0, 'g', 12);
}

RunResult _run_or_raise(const QStringList &cmd, const QString &what)
{
    RunResult result = run_capture(cmd);
    // A run ended for its silence is the tool's failure, not a stop, even if ended_by_kill is set
    // as well.
    if (result.exit_status != 0 && result.ended_by_kill && !result.ended_after_silence)
        throw EndedByStop(run_failure_message(what, result));
    if (result.exit_status != 0 || result.ended_after_silence)
        throw ToolFailure(run_failure_message(what, result));
    return result;
}

bool start_failure_is_too_long(OsKind os, int code)
{
    return code == (os == OsKind::Windows ? WINDOWS_ERROR_FILENAME_EXCED_RANGE : POSIX_E2BIG);
}

QString start_failure_text(OsKind os, int code, const QString &description, const QString &program)
{
    if (os == OsKind::Windows)
        return QStringLiteral("[WinError %1] %2").arg(code).arg(description);
    return QStringLiteral("[Errno %1] %2: '%3'").arg(code).arg(description, program);
}

std::int64_t tool_exit_status(OsKind os, bool crashed, int exit_code)
{
    // For a crashed tool the code is the signal number: 9 becomes -9. A crash with code 0 becomes
    // -1, so it cannot pass for success.
    if (crashed && os != OsKind::Windows)
        return exit_code > 0 ? -exit_code : -1;
    // Through the unsigned type, -1073741819 becomes 3221225477 (0xC0000005) instead of staying
    // negative in 64 bits.
    if (os == OsKind::Windows)
        return static_cast<std::uint32_t>(exit_code);
    return exit_code;
}

QString windows_command_line(const QStringList &cmd)
{
    QString line;
    for (const QString &arg : cmd) {
        if (!line.isEmpty())
            line += QLatin1Char(' ');
        // An empty argument needs its quotes, or it would vanish from the line and shift those
        // after it.
        const bool needs_quotes = arg.isEmpty() || arg.contains(QLatin1Char(' '))
            || arg.contains(QLatin1Char('\t'));
        if (needs_quotes)
            line += QLatin1Char('"');
        qsizetype backslashes = 0;
        for (const QChar c : arg) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Backslashes before a quote are doubled, and the quote escaped.
                line += QString(backslashes * 2 + 1, QLatin1Char('\\'));
                line += QLatin1Char('"');
            } else {
                line += QString(backslashes, QLatin1Char('\\'));
                line += c;
            }
            backslashes = 0;
        }
        // Backslashes before the closing quote are doubled so it stays a quote.
        line += QString(needs_quotes ? backslashes * 2 : backslashes, QLatin1Char('\\'));
        if (needs_quotes)
            line += QLatin1Char('"');
    }
    return line;
}

bool command_line_too_long(OsKind os, const QStringList &cmd)
{
    // The added 1 is the terminating zero: a line of 32766 units still fits, one of 32767 does
    // not.
    return os == OsKind::Windows && windows_command_line(cmd).size() + 1 > WINDOWS_COMMAND_LINE_LIMIT;
}

} // namespace mirdavel::platform
