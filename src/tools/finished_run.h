#pragma once

#include "tools/run_report.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace mirdavel::tools {

// Gives the output `from` the name `to`. A file standing at `to` (an
// earlier set's piece) goes to the trash first, so that the user can get it
// back; when it cannot, FileSystemError is thrown and it stays.
void replace_output(const QString &from, const QString &to);

// The outputs of a run that ended well, still under their temporary names.
// commit() gives them their final names; whatever was not committed is
// removed with this object, so a piece is whole or absent.
class FinishedRun {
public:
    FinishedRun() = default;
    // With `over_inputs`, each output replaces the file it was made from,
    // which then does not go to the trash.
    FinishedRun(RunReport report, std::vector<std::pair<QString, QString>> moves,
                QStringList leftovers, bool over_inputs = false);
    FinishedRun(FinishedRun &&other) noexcept;
    FinishedRun &operator=(FinishedRun &&other) noexcept;
    FinishedRun(const FinishedRun &) = delete;
    FinishedRun &operator=(const FinishedRun &) = delete;
    ~FinishedRun();

    const RunReport &report() const { return m_report; }
    // The last piece of a segment run is not kept: it goes with the files
    // that are removed.
    void leave_out_last_piece();
    // Renames every output to its final name (what stood there goes to the
    // trash first), in order, telling `committed` the place of each as it
    // gets its name; throws FileSystemError when the system refuses.
    void commit(const std::function<void(std::size_t output)> &committed = {});
    // Segment runs of several sources in one run: a run of each output's
    // own pieces (its report holds them and, of the whole run, only the
    // tool's words on a source cut short), in the order of the outputs.
    // This run keeps what is no piece, and removes it with itself.
    std::vector<FinishedRun> split_sets();
    // `on_commit`'s watcher is told each output's temporary and final path
    // once it has its final name.
    void on_commit(std::function<void(const QString &temporary, const QString &final_path)> committed);

private:
    void discard() noexcept;

    RunReport m_report;
    // Temporary name, final name.
    std::vector<std::pair<QString, QString>> m_moves;
    QStringList m_leftovers;
    bool m_over_inputs = false;
    std::function<void(const QString &, const QString &)> m_committed;
};

} // namespace mirdavel::tools
