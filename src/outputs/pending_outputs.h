#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace mirdavel::outputs {

// Gives the output `from` the name `to`. A file standing at `to` (an
// earlier set's piece) goes to the trash first, so that the user can get it
// back; when it cannot, FileSystemError is thrown and it stays.
void replace_output(const QString &from, const QString &to);

// The outputs of a run that ended well, still under their temporary names.
// commit() gives them their final names; whatever was not committed is
// removed with this object, so a piece is whole or absent.
class PendingOutputs {
public:
    PendingOutputs() = default;
    // Each move is a temporary name and its final name. The leftovers are
    // the run's files that are no output. With `over_inputs`, each output
    // replaces the file it was made from, which then does not go to the
    // trash.
    PendingOutputs(std::vector<std::pair<QString, QString>> moves, QStringList leftovers,
                   bool over_inputs = false);
    PendingOutputs(PendingOutputs &&other) noexcept;
    PendingOutputs &operator=(PendingOutputs &&other) noexcept;
    PendingOutputs(const PendingOutputs &) = delete;
    PendingOutputs &operator=(const PendingOutputs &) = delete;
    ~PendingOutputs();

    // The last output is not kept: it goes with the files that are
    // removed. False when there is none.
    bool leave_out_last();
    // Renames every output to its final name (what stood there goes to the
    // trash first), in order, telling `committed` the place of each as it
    // gets its name; throws FileSystemError when the system refuses.
    void commit(const std::function<void(std::size_t output)> &committed = {});
    // The outputs in groups of `sizes`, in their order, each told to the
    // same watcher. This one keeps its leftovers, and removes them with
    // itself.
    std::vector<PendingOutputs> split(const std::vector<std::size_t> &sizes);
    // `committed` is told each output's temporary and final path once it
    // has its final name.
    void on_commit(std::function<void(const QString &temporary, const QString &final_path)> committed);

private:
    void discard() noexcept;

    // Temporary name, final name.
    std::vector<std::pair<QString, QString>> m_moves;
    QStringList m_leftovers;
    bool m_over_inputs = false;
    std::function<void(const QString &, const QString &)> m_committed;
};

} // namespace mirdavel::outputs
