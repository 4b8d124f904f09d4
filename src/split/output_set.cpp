#include "split/file_steps.h"

#include "common/error.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/piece_report.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>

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
            return std::nullopt;
        }
    };
    const std::vector<PieceRow> rows = piece_rows(written, planned, snapped, muxed, probe);
    const QString file = report_name(stem);
    job.runner->write_output(native_join(out_dir, file), piece_report_csv(rows));
    log(job, piece_report_line(file, rows));
}

// A complete set replaces the earlier one as a whole: pieces of the same
// stem that this run did not write (another count, the other numbering, the
// other mode's extension) go to the trash, never deleted outright.
void steps::trash_earlier_set(const QString &dir, const QString &stem, const QStringList &extensions,
                       const QStringList &written, const FileJob &job)
{
    const QStringList stale = stale_pieces(dir, stem, extensions, written);
    if (stale.isEmpty())
        return;
    const QStringList kept = job.runner->move_to_trash(stale);
    const qsizetype moved = stale.size() - kept.size();
    const QString folder = printable(QDir::toNativeSeparators(dir));
    if (moved > 0) {
        log(job, QCoreApplication::translate("Split", "[提示] 已将上次留下的 %1 个“%2”旧片段移到回收站（%3）")
                     .arg(moved)
                     .arg(printable(stem), folder));
    }
    if (!kept.isEmpty()) {
        log(job, QCoreApplication::translate("Split", "[提示] 上次留下的 %1 个“%2”旧片段无法移到回收站，已保留（%3）")
                     .arg(kept.size())
                     .arg(printable(stem), folder));
    }
}


QStringList stale_pieces(const QString &dir, const QString &stem, const QStringList &extensions,
                         const QStringList &written)
{
    // A set may hold a hundred thousand pieces.
    const QSet<QString> kept(written.cbegin(), written.cend());
    QStringList stale;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::System);
    for (const QString &name : names) {
        if (is_piece_name_of(stem, name, extensions) && !kept.contains(name))
            stale << native_join(dir, name);
    }
    return stale;
}

} // namespace mirdavel::split
