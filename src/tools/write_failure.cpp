#include "tools/write_failure.h"

#include <QCoreApplication>
#include <QStringList>

namespace mirdavel::tools {

namespace {

// The system's words for a write it refused; ffmpeg runs in the C locale,
// so they come in English.
const QStringList &system_causes()
{
    static const QStringList causes = {
        QStringLiteral("No space left on device"),
        QStringLiteral("File too large"),
        QStringLiteral("Disk quota exceeded"),
    };
    return causes;
}

// ffmpeg's own lines for a write that failed.
const QStringList &write_error_signs()
{
    static const QStringList signs = {
        QStringLiteral("Error writing trailer"),
        QStringLiteral("Error closing file"),
        QStringLiteral("av_interleaved_write_frame()"),
    };
    return signs;
}

// The system's words for a file it refused to open, which need no others.
const QStringList &system_refusals()
{
    static const QStringList refusals = {
        QStringLiteral("No such file or directory"),
        QStringLiteral("Permission denied"),
        QStringLiteral("Is a directory"),
    };
    return refusals;
}

// The last lines of a run's text that are shown after its cause.
constexpr qsizetype TAIL_LINES = 3;
constexpr qsizetype TAIL_CHARACTERS = 300;

// The last lines of `text`, "…" first when lines before them (or the start
// of the stream, `dropped`) are left out; a last line longer than the
// limit keeps its end.
QString tail_of(const QString &text, bool dropped)
{
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    QStringList kept;
    qsizetype characters = 0;
    while (!lines.isEmpty() && kept.size() < TAIL_LINES) {
        const QString &line = lines.constLast();
        if (!kept.isEmpty() && characters + line.size() > TAIL_CHARACTERS)
            break;
        characters += line.size();
        kept.prepend(lines.takeLast());
    }
    bool cut = dropped || !lines.isEmpty();
    if (!kept.isEmpty() && kept.constFirst().size() > TAIL_CHARACTERS) {
        qsizetype from = kept.constFirst().size() - TAIL_CHARACTERS;
        if (kept.constFirst().at(from).isLowSurrogate())
            ++from;
        kept.first() = kept.constFirst().mid(from);
        cut = true;
    }
    QString tail = kept.join(QLatin1Char('\n'));
    if (cut && !tail.isEmpty())
        tail.prepend(QChar(0x2026));
    return tail;
}

} // namespace

bool failed_to_write(const platform::RunResult &result)
{
    if (!result.stderr_text)
        return false;
    for (const QStringList *signs : {&system_causes(), &write_error_signs()}) {
        for (const QString &sign : *signs) {
            if (result.stderr_text->contains(sign))
                return true;
        }
    }
    return false;
}

std::optional<QString> write_failure_cause(const QString &errors)
{
    // The first the text names: what followed it may only be its echo.
    qsizetype first = -1;
    QString cause;
    for (const QString &words : system_causes()) {
        const qsizetype at = errors.indexOf(words);
        if (at >= 0 && (first < 0 || at < first)) {
            first = at;
            cause = words;
        }
    }
    if (first >= 0)
        return cause;
    for (const QString &line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        for (const QString &sign : write_error_signs()) {
            if (line.contains(sign))
                return line.trimmed();
        }
    }
    return std::nullopt;
}

QString media_run_failure_message(const QString &what, const platform::RunResult &result)
{
    const QString errors = result.stderr_text.value_or(QString()).trimmed();
    QString detail = tail_of(errors, result.stderr_dropped > 0);
    if (const std::optional<QString> cause = write_failure_cause(errors))
        detail = detail.isEmpty() ? *cause : *cause + QLatin1Char('\n') + detail;
    if (detail.isEmpty())
        detail = QCoreApplication::translate("Platform", "无错误输出");
    return QCoreApplication::translate("Platform", "%1 执行失败（退出码 %2）：%3")
        .arg(what)
        .arg(result.exit_status)
        .arg(detail);
}

std::optional<QString> read_failure_words(const QString &errors, const QString &input)
{
    if (input.isEmpty())
        return std::nullopt;
    const QString opening = input + QStringLiteral(": ");
    for (const QString &line : errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.startsWith(opening))
            continue;
        const QString reason = trimmed.mid(opening.size());
        for (const QString &refusal : system_refusals()) {
            if (reason.contains(refusal))
                return std::nullopt;
        }
        return QCoreApplication::translate("Tools", "无法读取这个文件：它不是媒体文件，或已损坏");
    }
    return std::nullopt;
}

QString with_read_failure_words(const QString &message, const QString &errors, const QString &input)
{
    const std::optional<QString> words = read_failure_words(errors, input);
    return words ? *words + QLatin1Char('\n') + message : message;
}

} // namespace mirdavel::tools
