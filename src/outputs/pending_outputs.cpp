/*
 * Carries a run's finished files from temporary to final names and deletes those that never get
 * there. The list of moves is the shared state: a move in it means this object still answers for
 * the temporary file, so code that hands a file on must take its move out. commit() empties the
 * list by renaming, split() by passing the moves to new objects, and the destructor deletes what
 * is left.
 */
#include "outputs/pending_outputs.h"

#include "common/error.h"
#include "outputs/temporary_outputs.h"
#include "outputs/trash.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace mirdavel::outputs {

void replace_output(const QString &from, const QString &to)
{
    // One rename over a live name would be a replacement nobody can undo.
    // A folder at the name is no earlier piece: the rename refuses it.
    const QFileInfo standing(to);
    // isDir() follows links, so a link to a folder needs the second test: the link itself can go
    // to the trash.
    const bool folder = standing.isDir() && !standing.isSymLink();
    // exists() is false for a link whose target is gone, yet the name is taken.
    if ((standing.exists() || standing.isSymLink()) && !folder && !move_to_trash(to)) {
        throw FileSystemError(QCoreApplication::translate("Tools", "无法将“%1”移到回收站，未替换")
                                  .arg(QDir::toNativeSeparators(to)));
    }
    platform::replace_file(from, to);
}

PendingOutputs::PendingOutputs(std::vector<std::pair<QString, QString>> moves, QStringList leftovers,
                               bool over_inputs)
    : m_moves(std::move(moves)), m_leftovers(std::move(leftovers)), m_over_inputs(over_inputs)
{
}

// The exchanges leave the source's lists empty, so its destructor deletes none of the files taken
// over.
PendingOutputs::PendingOutputs(PendingOutputs &&other) noexcept
    : m_moves(std::exchange(other.m_moves, {})),
      m_leftovers(std::exchange(other.m_leftovers, {})),
      m_over_inputs(other.m_over_inputs),
      m_committed(std::exchange(other.m_committed, {}))
{
}

PendingOutputs &PendingOutputs::operator=(PendingOutputs &&other) noexcept
{
    // Without this test, self-assignment would delete the object's own files.
    if (this != &other) {
        discard();
        m_moves = std::exchange(other.m_moves, {});
        m_leftovers = std::exchange(other.m_leftovers, {});
        m_over_inputs = other.m_over_inputs;
        m_committed = std::exchange(other.m_committed, {});
    }
    return *this;
}

PendingOutputs::~PendingOutputs()
{
    discard();
}

bool PendingOutputs::leave_out_last()
{
    if (m_moves.empty())
        return false;
    m_leftovers << m_moves.back().first;
    m_moves.pop_back();
    return true;
}

void PendingOutputs::commit(const std::function<void(std::size_t)> &committed)
{
    // The files that only mark where a next run goes on are never pieces.
    for (const QString &file : std::exchange(m_leftovers, {}))
        remove_output_file(file);
    // In the handler this is the index of the move that failed. If the second of three fails, it
    // is 1: the first leaves the list and keeps its final name, the other two stay for discard().
    std::size_t done = 0;
    try {
        for (; done < m_moves.size(); ++done) {
            if (m_over_inputs)
                platform::replace_file(m_moves[done].first, m_moves[done].second);
            else
                replace_output(m_moves[done].first, m_moves[done].second);
            if (committed)
                committed(done);
            if (m_committed)
                m_committed(m_moves[done].first, m_moves[done].second);
        }
    } catch (...) {
        // What already has its final name stays; the rest goes with discard().
        m_moves.erase(m_moves.begin(), m_moves.begin() + static_cast<std::ptrdiff_t>(done));
        throw;
    }
    m_moves.clear();
}

// Sizes {2, 1} give moves 0 and 1 to the first group and move 2 to the second. The sizes must add
// up to the number of moves, since nothing checks them here.
std::vector<PendingOutputs> PendingOutputs::split(const std::vector<std::size_t> &sizes)
{
    std::vector<PendingOutputs> groups;
    std::size_t from = 0;
    for (const std::size_t size : sizes) {
        const auto first = m_moves.begin() + static_cast<std::ptrdiff_t>(from);
        groups.emplace_back(std::vector<std::pair<QString, QString>>(first, first + static_cast<std::ptrdiff_t>(size)),
                            QStringList());
        groups.back().m_committed = m_committed;
        from += size;
    }
    // Left in the list, the groups' files would be deleted by this object's destructor.
    m_moves.clear();
    return groups;
}

void PendingOutputs::on_commit(std::function<void(const QString &, const QString &)> committed)
{
    m_committed = std::move(committed);
}

void PendingOutputs::discard() noexcept
{
    for (const auto &move : m_moves)
        remove_output_file(move.first);
    for (const QString &file : m_leftovers)
        remove_output_file(file);
    m_moves.clear();
    m_leftovers.clear();
}

} // namespace mirdavel::outputs
