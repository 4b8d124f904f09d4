/*
 * Rewrites a name one UTF-16 unit at a time, turning control characters and line separators into
 * visible escapes and copying the rest. A backslash in the name is copied unchanged, so the result
 * is for display, not for finding the file again.
 */
#include "common/printable.h"

namespace mirdavel {

QString printable(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (u == u'\n') {
            shown += QStringLiteral("\\n");
        } else if (u == u'\r') {
            shown += QStringLiteral("\\r");
        } else if (u == u'\t') {
            shown += QStringLiteral("\\t");
        } else if (u < 0x20 || u == 0x7f) {
            // Padded to two hexadecimal digits: 0x07 becomes "\x07".
            shown += QStringLiteral("\\x%1").arg(static_cast<int>(u), 2, 16, QLatin1Char('0'));
        } else if ((u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029) {
            // C1 controls and the Unicode line and paragraph separators.
            shown += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

} // namespace mirdavel
