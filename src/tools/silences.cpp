#include "tools/silences.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_locator.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QRegularExpression>

namespace mirdavel::tools {

namespace {

// The lines of ffmpeg's log that explain a failure: at the "info" level the
// error comes last, after the description of the input.
QString last_lines(const std::optional<QString> &text, int count)
{
    QStringList lines = text.value_or(QString()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

QStringList silence_scan_command(const QString &ffmpeg, const QString &path,
                                 const SilenceQuery &query)
{
    const QString filter = QStringLiteral("silencedetect=noise=%1dB:duration=%2")
                               .arg(default_number_text(query.threshold_db),
                                    default_number_text(query.min_seconds));
    return {ffmpeg,
            QStringLiteral("-hide_banner"),
            QStringLiteral("-nostdin"),
            QStringLiteral("-nostats"),
            // A report on standard output every half second shows that a
            // long scan that finds no silence is still at work.
            QStringLiteral("-progress"),
            QStringLiteral("pipe:1"),
            QStringLiteral("-loglevel"),
            QStringLiteral("info"),
            QStringLiteral("-i"),
            path,
            QStringLiteral("-vn"),
            QStringLiteral("-sn"),
            QStringLiteral("-dn"),
            QStringLiteral("-af"),
            filter,
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

std::vector<Silence> parse_silence_log(const QString &log, std::optional<double> end_of_stream)
{
    // "[silencedetect @ 0x…] silence_start: 2.99995" and
    // "[silencedetect @ 0x…] silence_end: 5.00007 | silence_duration: 2.00011";
    // with "-loglevel level+info" a "[info] " stands before the key.
    static const QRegularExpression line_form(QStringLiteral(
        "^\\[silencedetect @ [^\\]]*\\] (?:\\[info\\] )?silence_(start|end): *([^ |]+)"));
    std::vector<Silence> silences;
    bool is_open = false;
    double open = 0.0;
    for (const QString &line : log.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line_form.match(line.trimmed());
        if (!match.hasMatch())
            continue;
        const std::optional<double> at = parse_float_text(match.captured(2));
        if (!at)
            continue;
        if (match.capturedView(1) == QLatin1StringView("start")) {
            open = *at;
            is_open = true;
        } else if (is_open) {
            if (*at > open)
                silences.push_back({open, *at});
            is_open = false;
        }
    }
    if (is_open && end_of_stream && *end_of_stream > open)
        silences.push_back({open, *end_of_stream});
    return silences;
}

std::optional<std::vector<Silence>> scan_silences(const QString &path, const SilenceQuery &query,
                                                  std::optional<double> end_of_stream)
{
    const QString ffmpeg =
        platform::require_tool(platform::get_ff_paths().ffmpeg, QStringLiteral("ffmpeg"));
    const QStringList command = silence_scan_command(ffmpeg, platform::absolute_media_path(path), query);
    platform::RunResult result = platform::run_capture(command);
    if (result.ended_by_kill) {
        throw EndedByStop(QCoreApplication::translate("Tools", "静音检测被中止"));
    }
    if (result.ended_after_silence)
        throw ToolFailure(platform::run_failure_message(QStringLiteral("ffmpeg"), result));
    // Silences are read from the whole log; a log cut at its start would
    // lose the first ones without a word.
    if (result.stderr_dropped > 0)
        throw ToolFailure(QCoreApplication::translate("Tools", "静音检测的输出过长，无法完整读取"));
    if (result.exit_status != 0) {
        // Asked only now: a file with audio needs no second look.
        if (!probe_stream_types(path).contains(QStringLiteral("audio")))
            return std::nullopt;
        result.stderr_text = last_lines(result.stderr_text, 3);
        throw ToolFailure(platform::run_failure_message(QStringLiteral("ffmpeg"), result));
    }
    return parse_silence_log(result.stderr_text.value_or(QString()), end_of_stream);
}

} // namespace mirdavel::tools
