#include "platform/process_runner.h"

#include "common/error.h"

#include <QProcess>
#include <QStringDecoder>

#include <array>
#include <atomic>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace mirdavel::platform {

namespace {

constexpr qsizetype MAX_DETAIL_CHARS = 3000;

#ifdef Q_OS_WIN
QString windows_error_description(int code)
{
    wchar_t *buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    QString text = length ? QString::fromWCharArray(buffer, length).trimmed() : QString();
    LocalFree(buffer);
    return text;
}
#endif

// QProcess keeps only the system's description of a start failure; the
// code is recovered by finding the description it belongs to.
int error_code_for(const QString &error_string)
{
    for (int code = 1; code < 1300; ++code) {
#ifdef Q_OS_WIN
        const QString description = windows_error_description(code);
#else
        const QString description = qt_error_string(code);
#endif
        if (!description.isEmpty() && error_string.endsWith(description))
            return code;
    }
    return 0;
}

QString system_description(int code, const QString &fallback)
{
    if (code == 0)
        return fallback;
#ifdef Q_OS_WIN
    return windows_error_description(code);
#else
    return qt_error_string(code);
#endif
}

void hide_console_window(QProcess &process)
{
#ifdef Q_OS_WIN
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags |= CREATE_NO_WINDOW;
        args->startupInfo->dwFlags |= STARTF_USESHOWWINDOW;
        args->startupInfo->wShowWindow = SW_HIDE;
    });
#else
    Q_UNUSED(process);
#endif
}

// The running tools, in slots a signal handler can read without locking.
std::array<std::atomic<qint64>, 256> &running_tools()
{
    static std::array<std::atomic<qint64>, 256> table{};
    return table;
}

// Records a running tool for the lifetime of the object.
class RunningTool {
public:
    explicit RunningTool(qint64 pid)
    {
        for (auto &slot : running_tools()) {
            qint64 empty = 0;
            if (pid > 0 && slot.compare_exchange_strong(empty, pid)) {
                m_slot = &slot;
                return;
            }
        }
    }
    ~RunningTool()
    {
        if (m_slot)
            m_slot->store(0);
    }
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

private:
    std::atomic<qint64> *m_slot = nullptr;
};

void own_process_group(QProcess &process)
{
#ifndef Q_OS_WIN
    // Runs in the child before exec: a Ctrl-C in the terminal then reaches
    // only the program, which lets running cuts finish on a first stop.
    process.setChildProcessModifier([] { ::setpgid(0, 0); });
#else
    Q_UNUSED(process);
#endif
}

[[noreturn]] void throw_start_failure(int code, const QString &description, const QString &program)
{
    throw StartFailure(start_failure_text(current_os(), code, description, program));
}

QString unify_line_ends(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

std::optional<QString> decode_tool_output(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8(bytes);
    if (utf8.hasError()) {
        QStringDecoder system(QStringConverter::System);
        text = system(bytes);
        if (system.hasError())
            return std::nullopt;
    }
    return unify_line_ends(std::move(text));
}

RunResult _run_capture(const QStringList &cmd)
{
    const QString program = cmd.value(0);
    if (current_os() == OsKind::Windows
        && windows_command_line(cmd).size() + 1 > WINDOWS_COMMAND_LINE_LIMIT) {
        throw_start_failure(WINDOWS_ERROR_FILENAME_EXCED_RANGE,
                            system_description(WINDOWS_ERROR_FILENAME_EXCED_RANGE, {}), program);
    }

    QProcess process;
    process.setProgram(program);
    process.setArguments(cmd.mid(1));
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The tools are told by "-nostdin" (or by a file argument) not to read it.
    process.setInputChannelMode(QProcess::ForwardedInputChannel);
    hide_console_window(process);
    own_process_group(process);

    process.start();
    if (!process.waitForStarted(-1)) {
        const QString error_string = process.errorString();
        const int code = error_code_for(error_string);
        throw_start_failure(code, system_description(code, error_string), program);
    }
    {
        const RunningTool running(process.processId());
        process.waitForFinished(-1);
    }

    RunResult result;
    if (process.exitStatus() == QProcess::CrashExit && current_os() != OsKind::Windows) {
        // A tool killed by a signal reports the negated signal number, and
        // never counts as success.
        result.exit_status = process.exitCode() > 0 ? -process.exitCode() : -1;
    } else if (current_os() == OsKind::Windows) {
        result.exit_status = static_cast<std::uint32_t>(process.exitCode());
    } else {
        result.exit_status = process.exitCode();
    }
    result.stdout_text = decode_tool_output(process.readAllStandardOutput());
    result.stderr_text = decode_tool_output(process.readAllStandardError());
    return result;
}

void kill_running_tools()
{
    for (auto &slot : running_tools()) {
        const qint64 pid = slot.load();
        if (pid <= 0)
            continue;
#ifdef Q_OS_WIN
        if (HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid))) {
            TerminateProcess(process, 1);
            CloseHandle(process);
        }
#else
        ::kill(static_cast<pid_t>(-pid), SIGKILL);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
#endif
    }
}

QString run_failure_message(const QString &what, const RunResult &result)
{
    // The stream is chosen before stripping: white space alone on standard
    // error hides standard output.
    QString detail;
    if (result.stderr_text && !result.stderr_text->isEmpty())
        detail = *result.stderr_text;
    else if (result.stdout_text && !result.stdout_text->isEmpty())
        detail = *result.stdout_text;
    detail = detail.trimmed();
    if (detail.size() > MAX_DETAIL_CHARS) {
        // Count characters, not UTF-16 units, and never split a surrogate pair.
        qsizetype cut = 0;
        for (qsizetype chars = 0; chars < MAX_DETAIL_CHARS && cut < detail.size(); ++chars)
            cut += (detail.at(cut).isHighSurrogate() && cut + 1 < detail.size()) ? 2 : 1;
        if (cut < detail.size())
            detail = detail.left(cut) + QChar(0x2026);
    }
    if (detail.isEmpty())
        detail = QStringLiteral("无错误输出");
    return QStringLiteral("%1 执行失败（退出码 %2）：%3").arg(what).arg(result.exit_status).arg(detail);
}

RunResult _run_or_raise(const QStringList &cmd, const QString &what)
{
    RunResult result = _run_capture(cmd);
    if (result.exit_status != 0)
        throw ToolFailure(run_failure_message(what, result));
    return result;
}

QString start_failure_text(OsKind os, int code, const QString &description, const QString &program)
{
    if (os == OsKind::Windows)
        return QStringLiteral("[WinError %1] %2").arg(code).arg(description);
    return QStringLiteral("[Errno %1] %2: '%3'").arg(code).arg(description, program);
}

QString windows_command_line(const QStringList &cmd)
{
    QString line;
    for (const QString &arg : cmd) {
        if (!line.isEmpty())
            line += QLatin1Char(' ');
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

} // namespace mirdavel::platform
