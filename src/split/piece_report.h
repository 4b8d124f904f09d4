#pragma once

#include "split/split_plan.h"
#include "tools/tool_runs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace mirdavel::split {

// One written piece against its plan, in source seconds.
struct PieceRow {
    QString file_name;
    double planned_start = 0.0;
    double planned_end = 0.0;
    // None when the piece could not be read back.
    std::optional<double> actual_start;
    std::optional<double> actual_duration;
    bool snapped = false;
    // The piece's size in bytes; none when it could not be read.
    std::optional<qint64> bytes;
};

// How far a piece is from its plan: the larger of the gaps at its start
// and at its end. None when the piece could not be read back.
std::optional<double> row_difference(const PieceRow &row);

// The report's text: UTF-8 with a byte-order mark (spreadsheet programs
// read it as UTF-8 only then), a header line, one line per row, CRLF line
// ends as RFC 4180 has them.
QByteArray piece_report_csv(const std::vector<PieceRow> &rows);

// The rows of the pieces written, in order. `planned` holds the planned
// spans: when there are as many as pieces, each piece has its own;
// otherwise (fast mode on a source that ends early) a piece's planned start
// and end are the planned ones nearest to where it really begins and ends. A piece the segment muxer listed
// takes its times from the list; any other is probed once for its duration
// (`probe_duration`) and starts where it was asked to.
std::vector<PieceRow> piece_rows(const QStringList &written, const std::vector<Segment> &planned,
                                 const std::vector<char> &snapped,
                                 const std::vector<tools::ListedPiece> &listed,
                                 const std::function<std::optional<double>(const QString &name)> &probe_duration);

// The log line of a report: pieces written and the largest difference.
QString piece_report_line(const QString &report_file, const std::vector<PieceRow> &rows);

} // namespace mirdavel::split
