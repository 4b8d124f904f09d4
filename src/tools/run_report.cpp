#include "tools/run_report.h"

#include <QFile>
#include <QStringList>

namespace mirdavel::tools {

std::optional<double> written_seconds(const std::optional<QString> &progress)
{
    if (!progress)
        return std::nullopt;
    std::optional<double> seconds;
    const QStringList lines = progress->split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QStringLiteral("out_time_us=")))
            continue;
        bool ok = false;
        const qlonglong us = line.mid(12).trimmed().toLongLong(&ok);
        seconds = ok ? std::optional<double>(static_cast<double>(us) / 1e6) : std::nullopt;
    }
    return seconds;
}

std::optional<RunReport::Piece> segment_list_entry(const QString &line)
{
    const qsizetype second = line.lastIndexOf(QLatin1Char(','));
    const qsizetype first = second > 0 ? line.lastIndexOf(QLatin1Char(','), second - 1) : -1;
    if (first <= 0)
        return std::nullopt;
    bool start_ok = false;
    bool end_ok = false;
    RunReport::Piece piece;
    piece.start = line.mid(first + 1, second - first - 1).toDouble(&start_ok);
    piece.end = line.mid(second + 1).trimmed().toDouble(&end_ok);
    if (!start_ok || !end_ok)
        return std::nullopt;
    QString name = line.left(first);
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
        name = name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""));
    piece.path = name;
    return piece;
}

std::vector<RunReport::Piece> read_segment_list(const QString &path)
{
    QFile file(path);
    std::vector<RunReport::Piece> pieces;
    if (!file.open(QIODevice::ReadOnly))
        return pieces;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (auto piece = segment_list_entry(line))
            pieces.push_back(std::move(*piece));
    }
    return pieces;
}

} // namespace mirdavel::tools
