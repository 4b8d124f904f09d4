/*
 * Compares the written pieces with their plan, stores the comparison as a CSV file through the
 * job's runner and then logs its summary. The log line comes last, so a failed write that throws
 * leaves no line claiming a report.
 */
#include "split/file_steps.h"

#include "common/error.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/piece_report.h"
#include "tools/probes.h"

namespace mirdavel::split {

using platform::native_join;
using steps::log;

// "<stem>_pieces.csv" beside the pieces, replacing the one of an earlier run.
void steps::write_piece_report(const QString &out_dir, const QString &stem,
                        const std::vector<Segment> &planned, const std::vector<char> &snapped,
                        const QStringList &written, const std::vector<tools::ListedPiece> &muxed,
                        const FileJob &job)
{
    const auto probe = [&out_dir](const QString &piece) -> std::optional<double> {
        try {
            return tools::probe_duration_seconds(native_join(out_dir, piece));
        } catch (const Error &) {
            // A piece that can't be probed gets empty actual times in its row, instead of costing
            // the whole report.
            return std::nullopt;
        }
    };
    const std::vector<PieceRow> rows = piece_rows(written, planned, snapped, muxed, probe);
    const QString file = report_name(stem);
    job.runner->write_output(native_join(out_dir, file), piece_report_csv(rows));
    log(job, piece_report_line(file, rows));
}

} // namespace mirdavel::split
