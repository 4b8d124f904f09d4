#include "tools/finished_run.h"

#include "common/error.h"
#include "platform/paths.h"
#include "platform/trash.h"
#include "tools/temporary_outputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstddef>

namespace mirdavel::tools {

void replace_output(const QString &from, const QString &to)
{
    // One rename over a live name would be a replacement nobody can undo.
    // A folder at the name is no earlier piece: the rename refuses it.
    const QFileInfo standing(to);
    const bool folder = standing.isDir() && !standing.isSymLink();
    if ((standing.exists() || standing.isSymLink()) && !folder && !platform::move_to_trash(to)) {
        throw FileSystemError(QCoreApplication::translate("Tools", "无法将“%1”移到回收站，未替换")
                                  .arg(QDir::toNativeSeparators(to)));
    }
    platform::replace_file(from, to);
}

FinishedRun::FinishedRun(RunReport report, std::vector<std::pair<QString, QString>> moves,
                         QStringList leftovers, bool over_inputs)
    : m_report(std::move(report)), m_moves(std::move(moves)), m_leftovers(std::move(leftovers)),
      m_over_inputs(over_inputs)
{
}

FinishedRun::FinishedRun(FinishedRun &&other) noexcept
    : m_report(std::move(other.m_report)),
      m_moves(std::exchange(other.m_moves, {})),
      m_leftovers(std::exchange(other.m_leftovers, {})),
      m_over_inputs(other.m_over_inputs),
      m_committed(std::exchange(other.m_committed, {}))
{
}

FinishedRun &FinishedRun::operator=(FinishedRun &&other) noexcept
{
    if (this != &other) {
        discard();
        m_report = std::move(other.m_report);
        m_moves = std::exchange(other.m_moves, {});
        m_leftovers = std::exchange(other.m_leftovers, {});
        m_over_inputs = other.m_over_inputs;
        m_committed = std::exchange(other.m_committed, {});
    }
    return *this;
}

FinishedRun::~FinishedRun()
{
    discard();
}

void FinishedRun::leave_out_last_piece()
{
    if (m_moves.empty())
        return;
    m_leftovers << m_moves.back().first;
    m_moves.pop_back();
    if (!m_report.pieces.empty())
        m_report.pieces.pop_back();
}

void FinishedRun::commit(const std::function<void(std::size_t)> &committed)
{
    // The files that only mark where a next run goes on are never pieces.
    for (const QString &file : std::exchange(m_leftovers, {}))
        remove_output_file(file);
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

std::vector<FinishedRun> FinishedRun::split_sets()
{
    std::vector<FinishedRun> sets;
    std::size_t from = 0;
    for (const std::size_t size : m_report.set_sizes) {
        RunReport report;
        report.known = m_report.known;
        report.source_cut_short = m_report.source_cut_short;
        const auto first = static_cast<std::ptrdiff_t>(from);
        const auto last = static_cast<std::ptrdiff_t>(from + size);
        report.pieces.assign(m_report.pieces.begin() + first, m_report.pieces.begin() + last);
        std::vector<std::pair<QString, QString>> moves(m_moves.begin() + first, m_moves.begin() + last);
        sets.emplace_back(std::move(report), std::move(moves), QStringList());
        sets.back().m_committed = m_committed;
        from += size;
    }
    m_moves.clear();
    m_report.pieces.clear();
    return sets;
}

void FinishedRun::on_commit(std::function<void(const QString &, const QString &)> committed)
{
    m_committed = std::move(committed);
}

void FinishedRun::discard() noexcept
{
    for (const auto &move : m_moves)
        remove_output_file(move.first);
    for (const QString &file : m_leftovers)
        remove_output_file(file);
    m_moves.clear();
    m_leftovers.clear();
}

} // namespace mirdavel::tools
