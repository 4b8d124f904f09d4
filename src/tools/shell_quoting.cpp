/*
 * Joins arguments with spaces, leaving those made of plain ASCII characters bare and wrapping the
 * others in single quotes.
 */
#include "tools/shell_quoting.h"

namespace mirdavel::tools {

namespace {

bool is_plain(const QString &arg)
{
    // Unquoted, an empty argument would vanish from the command.
    if (arg.isEmpty())
        return false;
    for (const QChar c : arg) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || QStringLiteral("@%+=:,./-_").contains(c);
        if (!safe)
            return false;
    }
    return true;
}

} // namespace

QString shell_quoted(const QStringList &args)
{
    QStringList quoted;
    for (const QString &arg : args) {
        if (is_plain(arg)) {
            quoted << arg;
        } else {
            QString text = arg;
            // A single quote cannot be escaped inside single quotes, so it closes them, adds
            // itself in double quotes and opens them again.
            text.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
            quoted << QLatin1Char('\'') + text + QLatin1Char('\'');
        }
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace mirdavel::tools
