/*
 * Names a file's pieces by a pattern before they are cut, and writes the table that describes them
 * once they exist. Naming is all or nothing: every name is made and compared before the set claims
 * them, so a failure leaves none claimed. The report reads sizes and, where asked, durations from
 * the finished files, so it has to run after the pieces have their final names.
 */
#include "split/file_steps.h"

#include "common/error.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/piece_report.h"
#include "split/set_record.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>

#include <cmath>

namespace mirdavel::split {

using platform::native_join;
using steps::log;

// "<stem>_pieces.csv" beside the pieces, replacing the one of an earlier run.
void steps::write_piece_report(const QString &out_dir, const QString &stem,
                        const std::vector<Segment> &planned, const std::vector<char> &snapped,
                        const QStringList &written, const std::vector<tools::ListedPiece> &muxed,
                        const FileJob &job)
{
    // Handed to piece_rows to call for a piece's duration. A probe that fails with an Error gives
    // no value, so one unreadable piece does not stop the report.
    const auto probe = [&out_dir](const QString &piece) -> std::optional<double> {
        try {
            return tools::probe_duration_seconds(native_join(out_dir, piece));
        } catch (const Error &) {
            return std::nullopt;
        }
    };
    std::vector<PieceRow> rows = piece_rows(written, planned, snapped, muxed, probe);
    for (PieceRow &row : rows) {
        const QFileInfo piece(native_join(out_dir, row.file_name));
        if (piece.isFile())
            row.bytes = piece.size();
    }
    const QString file = report_name(stem);
    // Written before it is logged, so a write that throws leaves no line announcing a report.
    job.outputs->at(out_dir).write(file, piece_report_csv(rows));
    log(job, piece_report_line(file, rows));
}

QStringList steps::pattern_names(const PieceNaming &naming, const std::vector<PieceFacts> &pieces,
                                 const QString &extension)
{
    // One set shows its times alike: with hours when any reaches one.
    const bool hours = std::any_of(pieces.cbegin(), pieces.cend(),
                                   [](const PieceFacts &piece) { return std::llround(piece.end) >= 3600; });
    // Windows and macOS file systems ignore letter case.
    const bool fold_case = current_os() != OsKind::Other;
    QStringList names;
    QHash<QString, std::int64_t> taken;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        PieceFields fields;
        fields.stem = naming.stem;
        fields.twin_mark = naming.twin_mark;
        fields.number = static_cast<std::int64_t>(i) + 1;
        fields.count = static_cast<std::int64_t>(pieces.size());
        fields.title = pieces[i].title;
        fields.start = pieces[i].start;
        fields.end = pieces[i].end;
        // The test for hours rounds as clock_field does: an end at 3599.6 counts as an hour and
        // shows as "1h00m00s".
        fields.hours = hours;
        fields.extension = extension;
        // Empty when the name is too long even with its title given up.
        const std::optional<QString> name = pattern_piece_name(naming.pattern, fields);
        if (!name) {
            throw Error(QCoreApplication::translate("Split", "名称模板给出的第 %1 个片段的文件名超过系统的文件名长度上限，本文件未处理")
                            .arg(fields.number));
        }
        const QString key = fold_case ? name->toCaseFolded() : *name;
        // Names can still meet when only times tell them apart: starts at 90.2 and 90.4 both read
        // "01m30s". The stored number lets the message name both pieces.
        if (const auto other = taken.constFind(key); other != taken.cend()) {
            throw Error(QCoreApplication::translate("Split", "名称模板让第 %1 个和第 %2 个片段都得名“%3”，本文件未处理")
                            .arg(*other)
                            .arg(fields.number)
                            .arg(printable(*name)));
        }
        taken.insert(key, fields.number);
        names << *name;
    }
    // Without a set the names are only worked out, and nothing is claimed.
    if (naming.set)
        naming.set->claim(names);
    return names;
}

} // namespace mirdavel::split
