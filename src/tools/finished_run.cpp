/*
 * Trims or parts a finished run's report so that its piece list matches its pending outputs before
 * commit. split_sets reads the set sizes as consecutive slices: sizes 2 and 3 give pieces 0 to 1
 * and 2 to 4.
 */
#include "tools/finished_run.h"

namespace mirdavel::tools {

void FinishedRun::leave_out_last_piece()
{
    if (m_outputs.leave_out_last() && !m_report.pieces.empty())
        m_report.pieces.pop_back();
}

std::vector<FinishedRun> FinishedRun::split_sets()
{
    std::vector<outputs::PendingOutputs> own = m_outputs.split(m_report.set_sizes);
    std::vector<FinishedRun> sets;
    std::size_t from = 0;
    for (std::size_t k = 0; k < own.size(); ++k) {
        const std::size_t size = m_report.set_sizes[k];
        RunReport report;
        report.known = m_report.known;
        report.source_cut_short = m_report.source_cut_short;
        const auto first = static_cast<std::ptrdiff_t>(from);
        const auto last = static_cast<std::ptrdiff_t>(from + size);
        report.pieces.assign(m_report.pieces.begin() + first, m_report.pieces.begin() + last);
        sets.emplace_back(std::move(report), std::move(own[k]));
        from += size;
    }
    // The parts now hold the pieces, so this report must list none.
    m_report.pieces.clear();
    return sets;
}

} // namespace mirdavel::tools
