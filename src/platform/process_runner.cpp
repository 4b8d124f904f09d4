#include "platform/process_runner.h"

#include "common/error.h"
#include "platform/process_runner_system.h"
#include "platform/tool_registry.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStringDecoder>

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
    result.exit_status = tool_exit_status(current_os(), process.exitStatus() == QProcess::CrashExit,
                                          process.exitCode());
    result.stdout_text = decode_tool_output(process.readAllStandardOutput());
    result.stderr_text = decode_tool_output(process.readAllStandardError());
    return result;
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
    if (result.exit_status != 0 && result.ended_by_kill)
        throw EndedByStop(run_failure_message(what, result));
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

std::int64_t tool_exit_status(OsKind os, bool crashed, int exit_code)
{
    if (crashed && os != OsKind::Windows)
        return exit_code > 0 ? -exit_code : -1;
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
    return os == OsKind::Windows && windows_command_line(cmd).size() + 1 > WINDOWS_COMMAND_LINE_LIMIT;
}

} // namespace mirdavel::platform
