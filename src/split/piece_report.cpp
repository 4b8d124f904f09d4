/*
 * Compares the pieces written with the pieces planned and turns the result into a CSV report and a
 * log line. piece_rows pairs each written name with a planned span and with real times, taken from
 * the muxer's list or from a probe. The CSV and the log line both read the rows through
 * row_difference, so they agree on what the gap is. Values that could not be read stay empty all
 * the way to the output instead of turning into zero.
 */
#include "split/piece_report.h"

#include "common/number_text.h"
#include "common/printable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cmath>

namespace mirdavel::split {

namespace {

// Quotes only text that holds a comma, a quote or a line break, and doubles the quotes inside:
// a"b,c becomes "a""b,c".
QString csv_field(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString seconds_field(std::optional<double> seconds)
{
    return seconds ? fixed_text(*seconds, 6) : QString();
}

// The planned span nearest to a piece that began at `start` and ended at
// `end`, bound by bound.
Segment nearest_planned(const std::vector<Segment> &planned, double start, double end)
{
    // Start and end are matched separately, so the result may join two spans: with 0-10, 10-20 and
    // 20-30 planned, a piece from 10.02 to 29.9 gives 10-30. A tie keeps the earlier span. The
    // list must not be empty.
    Segment nearest = planned.front();
    for (const Segment &span : planned) {
        if (std::abs(span.start - start) < std::abs(nearest.start - start))
            nearest.start = span.start;
    }
    nearest.end = planned.front().end;
    for (const Segment &span : planned) {
        if (std::abs(span.end - end) < std::abs(nearest.end - end))
            nearest.end = span.end;
    }
    return nearest;
}

} // namespace

std::optional<double> row_difference(const PieceRow &row)
{
    if (!row.actual_start || !row.actual_duration)
        return std::nullopt;
    // A piece planned as 10-20 that starts at 10.02 and lasts 9.9 ends at 19.92: the gaps are 0.02
    // and 0.08, and 0.08 is returned.
    const double at_start = std::abs(*row.actual_start - row.planned_start);
    const double at_end = std::abs(*row.actual_start + *row.actual_duration - row.planned_end);
    return std::max(at_start, at_end);
}

QByteArray piece_report_csv(const std::vector<PieceRow> &rows)
{
    // The columns here and the fields built for each row below must keep the same order.
    const QStringList header = {
        QCoreApplication::translate("Split", "文件名"),
        QCoreApplication::translate("Split", "计划开始"),
        QCoreApplication::translate("Split", "计划结束"),
        QCoreApplication::translate("Split", "实际开始"),
        QCoreApplication::translate("Split", "实际时长"),
        QCoreApplication::translate("Split", "差值"),
        QCoreApplication::translate("Split", "移到静音"),
        QCoreApplication::translate("Split", "大小（字节）"),
    };
    QString text = header.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    const QString yes = QCoreApplication::translate("Split", "是");
    const QString no = QCoreApplication::translate("Split", "否");
    for (const PieceRow &row : rows) {
        const QStringList fields = {
            csv_field(row.file_name),
            fixed_text(row.planned_start, 6),
            fixed_text(row.planned_end, 6),
            seconds_field(row.actual_start),
            seconds_field(row.actual_duration),
            seconds_field(row_difference(row)),
            row.snapped ? yes : no,
            row.bytes ? QString::number(*row.bytes) : QString(),
        };
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

std::vector<PieceRow> piece_rows(const QStringList &written, const std::vector<Segment> &planned,
                                 const std::vector<char> &snapped,
                                 const std::vector<tools::ListedPiece> &listed,
                                 const std::function<std::optional<double>(const QString &name)> &probe_duration)
{
    // Keyed by bare file name, since the written names carry no folder. The pointers lead into
    // `listed`, which has to stay unchanged while the map is in use.
    QHash<QString, const tools::ListedPiece *> by_name;
    for (const tools::ListedPiece &piece : listed)
        by_name.insert(QFileInfo(piece.path).fileName(), &piece);
    const bool one_each = planned.size() == static_cast<std::size_t>(written.size());
    std::vector<PieceRow> rows;
    rows.reserve(static_cast<std::size_t>(written.size()));
    for (qsizetype i = 0; i < written.size(); ++i) {
        const auto index = static_cast<std::size_t>(i);
        PieceRow row;
        row.file_name = written[i];
        const tools::ListedPiece *muxed = by_name.value(written[i], nullptr);
        Segment span;
        std::size_t plan_index = index;
        // With no plan at all the span is a default Segment, and the branches below can count on
        // at least one planned span.
        if (one_each || planned.empty()) {
            span = index < planned.size() ? planned[index] : Segment{};
        } else if (muxed) {
            span = nearest_planned(planned, muxed->start, muxed->end);
            // The snapped flag belongs to the span whose start was chosen. That start was copied
            // from a planned span, so the exact comparison finds it.
            plan_index = static_cast<std::size_t>(
                std::find_if(planned.begin(), planned.end(),
                             [&span](const Segment &s) { return s.start == span.start; })
                - planned.begin());
        } else {
            // Without muxer times only the position is left to go by; pieces beyond the plan take
            // its last span.
            span = planned[std::min(index, planned.size() - 1)];
        }
        row.planned_start = span.start;
        row.planned_end = span.end;
        if (muxed) {
            row.actual_start = muxed->start;
            // The muxer gives an end, the row keeps a duration. When the probe is used instead,
            // the start is taken from the plan, so only the end can show a difference.
            row.actual_duration = muxed->end - muxed->start;
        } else if (const std::optional<double> seconds = probe_duration(written[i])) {
            row.actual_start = span.start;
            row.actual_duration = *seconds;
        }
        // `snapped` may be shorter than the plan; a piece without a flag counts as not moved.
        row.snapped = plan_index < snapped.size() && snapped[plan_index] != 0;
        rows.push_back(std::move(row));
    }
    return rows;
}

QString piece_report_line(const QString &report_file, const std::vector<PieceRow> &rows)
{
    // Stays empty when no row could be read back, and the line then shows "?" instead of a
    // misleading zero.
    std::optional<double> largest;
    for (const PieceRow &row : rows) {
        const std::optional<double> difference = row_difference(row);
        if (difference && (!largest || *difference > *largest))
            largest = difference;
    }
    return QCoreApplication::translate("Split", "[片段清单] %1：写出 %2 个片段，与计划最大相差 %3 秒")
        .arg(printable(report_file))
        .arg(rows.size())
        .arg(largest ? fixed_text(*largest, 3) : QStringLiteral("?"));
}

} // namespace mirdavel::split
