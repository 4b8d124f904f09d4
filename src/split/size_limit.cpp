/*
 * Reads a typed size into whole bytes, writes bytes back as short text, and turns a limit into a
 * number of pieces. Both piece counts divide by the same allowance, somewhat under the limit: the
 * first goes by the source's mean rate, the next by the largest piece a cut wrote. Neither count
 * is below 1.
 */
#include "split/size_limit.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace mirdavel::split {

namespace {

constexpr double KIB = 1024.0;

double unit_bytes(QChar unit)
{
    switch (unit.toUpper().unicode()) {
    case u'K':
        return KIB;
    case u'M':
        return KIB * KIB;
    case u'G':
        return KIB * KIB * KIB;
    default:
        return 1.0;
    }
}

// A whole count from a ratio, clamped so that a wild reading cannot ask for
// more pieces than a plan takes.
std::int64_t whole_pieces(double pieces)
{
    if (!std::isfinite(pieces) || pieces < 1.0)
        return 1;
    // The cap comes before the cast, since a double beyond the range of int64 has no defined
    // conversion.
    return static_cast<std::int64_t>(std::min(std::ceil(pieces), 1e9));
}

} // namespace

std::optional<std::int64_t> parse_byte_size(const QString &text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]+)(?:\\.([0-9]+))?\\s*(?:([KMGkmg])(?:[iI]?[bB])?)?$"));
    const QRegularExpressionMatch match = form.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(3);
    // A fraction of a byte is no size.
    if (unit.isEmpty() && !match.captured(2).isEmpty())
        return std::nullopt;
    // The added zero completes the number with or without a typed fraction: "25M" reads 25.0, and
    // "1.5G" reads 1.50, which gives 1610612736 bytes.
    const double number = (match.captured(1) + QLatin1Char('.') + match.captured(2) + QLatin1Char('0')).toDouble();
    const double bytes = std::floor(number * (unit.isEmpty() ? 1.0 : unit_bytes(unit.front())));
    if (!(bytes >= 1.0) || bytes > static_cast<double>(MAX_SIZE_LIMIT))
        return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

QString byte_size_text(std::int64_t bytes)
{
    const char units[] = {'G', 'M', 'K'};
    for (const char unit : units) {
        const double size = unit_bytes(QLatin1Char(unit));
        if (static_cast<double>(bytes) >= size) {
            QString number = QString::number(static_cast<double>(bytes) / size, 'f', 2);
            // The point ends the run of zeros, so "100.00" becomes "100" and not "1".
            while (number.endsWith(QLatin1Char('0')))
                number.chop(1);
            if (number.endsWith(QLatin1Char('.')))
                number.chop(1);
            return number + QLatin1Char(unit);
        }
    }
    return QStringLiteral("%1 B").arg(bytes);
}

// The half is the larger term only for limits under about 9 KiB, where it keeps the result above
// zero. A 25M limit leaves 24637440 bytes.
double usable_bytes(std::int64_t limit)
{
    // MP4 and Matroska headers grow with the piece; a flat part covers the
    // small ones, the share the rest.
    return std::max(static_cast<double>(limit) * 0.94 - 4096.0, static_cast<double>(limit) / 2.0);
}

std::int64_t pieces_for_size(double window_seconds, double source_seconds, std::int64_t source_bytes,
                             std::int64_t limit)
{
    if (!(source_seconds > 0.0) || !(window_seconds > 0.0) || source_bytes <= 0)
        return 1;
    const double bytes = static_cast<double>(source_bytes) * std::min(1.0, window_seconds / source_seconds);
    // A whole source of 104857600 bytes under 25M gives 4.26, so 5 pieces.
    return whole_pieces(bytes / usable_bytes(limit));
}

std::int64_t next_piece_count(std::int64_t count, std::int64_t largest, std::int64_t limit)
{
    // 4 pieces whose largest wrote 31457280 bytes under 25M give 5.1, so 6 come next.
    const double scaled = static_cast<double>(count) * static_cast<double>(largest) / usable_bytes(limit);
    return std::max(count + 1, whole_pieces(scaled));
}

} // namespace mirdavel::split
