/*
 * Measures names in the unit a system counts, and cuts a text that is too long by adding whole
 * characters while their summed length still fits.
 */
#include "platform/name_limits.h"

#include <QTextBoundaryFinder>

namespace mirdavel::platform {

qsizetype name_length(QStringView text, OsKind os)
{
    if (os == OsKind::Windows)
        return text.size();
    return text.toUtf8().size();
}

qsizetype path_limit(OsKind os)
{
    switch (os) {
    case OsKind::Windows:
        return 259;
    case OsKind::MacOS:
        return 1023;
    case OsKind::Other:
        break;
    }
    return 4095;
}

QString shortened_to(const QString &text, qsizetype limit, OsKind os)
{
    if (name_length(text, os) <= limit)
        return text;
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    qsizetype length = 0;
    for (qsizetype next = characters.toNextBoundary(); next > 0; next = characters.toNextBoundary()) {
        const qsizetype added = name_length(QStringView(text).mid(kept, next - kept), os);
        // Outside Windows, "aéé" with a limit of 4 measures 1, then 3, then 5 bytes, so the third
        // character is left out and "aé" remains.
        if (length + added > limit)
            break;
        length += added;
        kept = next;
    }
    return text.left(kept);
}

} // namespace mirdavel::platform
