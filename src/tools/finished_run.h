#pragma once

#include "outputs/pending_outputs.h"
#include "tools/run_report.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace mirdavel::tools {

// A run that ended well: the tool's report, and its outputs still under
// their temporary names (outputs::PendingOutputs). commit() gives them their
// final names; whatever was not committed is removed with this object, so a
// piece is whole or absent.
class FinishedRun {
public:
    FinishedRun() = default;
    FinishedRun(RunReport report, outputs::PendingOutputs outputs)
        : m_report(std::move(report)), m_outputs(std::move(outputs))
    {
    }

    const RunReport &report() const { return m_report; }
    // The last piece of a segment run is not kept: it goes with the files
    // that are removed.
    void leave_out_last_piece();
    // Renames every output to its final name (what stood there goes to the
    // trash first), in order, telling `committed` the place of each as it
    // gets its name; throws FileSystemError when the system refuses.
    void commit(const std::function<void(std::size_t output)> &committed = {}) { m_outputs.commit(committed); }
    // Segment runs of several sources in one run: a run of each output's
    // own pieces (its report holds them and, of the whole run, only the
    // tool's words on a source cut short), in the order of the outputs.
    // This run keeps what is no piece, and removes it with itself.
    std::vector<FinishedRun> split_sets();
    // `on_commit`'s watcher is told each output's temporary and final path
    // once it has its final name.
    void on_commit(std::function<void(const QString &temporary, const QString &final_path)> committed)
    {
        m_outputs.on_commit(std::move(committed));
    }

private:
    RunReport m_report;
    outputs::PendingOutputs m_outputs;
};

} // namespace mirdavel::tools
