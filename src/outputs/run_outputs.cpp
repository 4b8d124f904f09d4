#include "outputs/run_outputs.h"

#include <QStringView>

namespace mirdavel::outputs {

QString numbered_file(const QString &pattern, std::int64_t number)
{
    // Read the pattern token by token as the muxer does, so "%%05d" (an
    // escaped percent sign before "05d") is no placeholder.
    const auto expand = [&pattern](QStringView placeholder, const QString &digits) {
        QString result;
        bool replaced = false;
        for (qsizetype i = 0; i < pattern.size(); ++i) {
            const QStringView rest = QStringView(pattern).mid(i);
            if (rest.startsWith(u"%%")) {
                result += QLatin1Char('%');
                ++i;
            } else if (rest.startsWith(placeholder)) {
                result += digits;
                replaced = true;
                i += placeholder.size() - 1;
            } else {
                result += pattern.at(i);
            }
        }
        return replaced ? std::optional<QString>(result) : std::nullopt;
    };
    if (auto padded = expand(u"%05d", QStringLiteral("%1").arg(number, 5, 10, QLatin1Char('0'))))
        return *padded;
    if (auto plain = expand(u"%d", QString::number(number)))
        return *plain;
    return pattern;
}

} // namespace mirdavel::outputs
