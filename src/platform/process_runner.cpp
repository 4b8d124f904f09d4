#include "platform/process_runner.h"

#include "common/error.h"
#include "platform/process_runner_system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>
#include <QThread>

#include <array>
#include <atomic>

namespace mirdavel::platform {

namespace {

constexpr qsizetype MAX_DETAIL_CHARS = 3000;

// QProcess keeps only the system's description of a start failure; the
// code is recovered by finding the description it belongs to.
int error_code_for(const QString &error_string)
{
    for (int code = 1; code < 1300; ++code) {
        const QString description = system_error_description(code);
        if (!description.isEmpty() && error_string.endsWith(description))
            return code;
    }
    return 0;
}

QString system_description(int code, const QString &fallback)
{
    if (code == 0)
        return fallback;
    return system_error_description(code);
}

// One running tool: its process group (its process on Windows), and
// whether a kill-all ended it. Plain atomics, so a signal handler can read
// and write them without locking.
struct ToolSlot {
    std::atomic<qint64> id{0};
    std::atomic<bool> killed{false};
};

std::array<ToolSlot, 256> &tool_slots()
{
    static std::array<ToolSlot, 256> table{};
    return table;
}

// Set by kill_running_tools(), cleared by allow_tool_starts().
std::atomic<bool> starts_refused{false};
// Tools between their start attempt and being reaped.
std::atomic<int> tools_busy{0};

static_assert(std::atomic<qint64>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                  && std::atomic<int>::is_always_lock_free,
              "the kill-all runs in signal handlers");

// Counts a tool as busy from before its start until it was reaped, and
// refuses the start once a kill-all has begun.
class BusyTool {
public:
    explicit BusyTool(const QString &program)
    {
        // Sequentially consistent with kill_running_tools(), which sets the
        // flag and then waits for the count: one of the two sees the other.
        tools_busy.fetch_add(1);
        if (starts_refused.load()) {
            tools_busy.fetch_sub(1);
            throw ToolFailure(QCoreApplication::translate("Platform", "%1 未启动：正在结束所有工具")
                                  .arg(QFileInfo(program).completeBaseName()));
        }
    }
    ~BusyTool() { tools_busy.fetch_sub(1); }
    BusyTool(const BusyTool &) = delete;
    BusyTool &operator=(const BusyTool &) = delete;
};

// Records a running tool for the lifetime of the object.
class RunningTool {
public:
    explicit RunningTool(qint64 id)
    {
        for (ToolSlot &slot : tool_slots()) {
            qint64 empty = 0;
            if (slot.id.compare_exchange_strong(empty, id)) {
                m_slot = &slot;
                break;
            }
        }
        if (!m_slot) {
            // Untracked, a kill-all could not reach it.
            kill_tool(id);
            m_refused = true;
            return;
        }
        // The slot is stored before the flag is read, and kill_running_tools()
        // sets the flag before it reads the slots: a tool that starts while a
        // kill-all runs is ended by one of the two.
        if (starts_refused.load()) {
            m_slot->killed.store(true);
            kill_tool(id);
        }
    }
    ~RunningTool()
    {
        if (m_slot) {
            m_slot->killed.store(false);
            m_slot->id.store(0);
        }
    }
    bool ended_by_kill() const { return m_slot && m_slot->killed.load(); }
    bool refused() const { return m_refused; }
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

private:
    ToolSlot *m_slot = nullptr;
    bool m_refused = false;
};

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

RunResult run_capture(const QStringList &cmd)
{
    const QString program = cmd.value(0);
    if (current_os() == OsKind::Windows
        && windows_command_line(cmd).size() + 1 > WINDOWS_COMMAND_LINE_LIMIT) {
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

    process.start();
    if (!process.waitForStarted(-1)) {
        const QString error_string = process.errorString();
        const int code = error_code_for(error_string);
        throw_start_failure(code, system_description(code, error_string), program);
    }
    tool_started(process.processId());
    bool ended_by_kill = false;
    bool refused = false;
    {
        const RunningTool running(process.processId());
        process.waitForFinished(-1);
        ended_by_kill = running.ended_by_kill();
        refused = running.refused();
    }
    if (refused)
        throw ToolFailure(QCoreApplication::translate("Platform", "%1 未运行：同时运行的工具过多")
                              .arg(QFileInfo(program).completeBaseName()));

    RunResult result;
    result.ended_by_kill = ended_by_kill;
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
    starts_refused.store(true);
    kill_tool_job();
    for (ToolSlot &slot : tool_slots()) {
        const qint64 id = slot.id.load();
        if (id <= 0)
            continue;
        slot.killed.store(true);
        kill_tool(id);
    }
}

void allow_tool_starts()
{
    starts_refused.store(false);
}

bool tool_starts_refused()
{
    return starts_refused.load();
}

bool wait_for_tools_to_end(int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (tools_busy.load() > 0) {
        if (timer.elapsed() >= timeout_ms)
            return false;
        QThread::msleep(1);
    }
    return true;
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
        detail = QCoreApplication::translate("Platform", "无错误输出");
    return QCoreApplication::translate("Platform", "%1 执行失败（退出码 %2）：%3").arg(what).arg(result.exit_status).arg(detail);
}

RunResult _run_or_raise(const QStringList &cmd, const QString &what)
{
    RunResult result = run_capture(cmd);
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
