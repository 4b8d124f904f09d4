/*
 * Keeps the tally of how a job's files ended, in atomics that need no lock, and guards the output
 * folders and the completion flag with one mutex.
 */
#include "jobs/job.h"

namespace mirdavel::jobs {

void Job::count(FileState state, std::int64_t pieces, int files)
{
    m_pieces += pieces;
    switch (state) {
    case FileState::Done:
        m_ok += files;
        break;
    case FileState::Skipped:
        m_skipped += files;
        break;
    case FileState::Failed:
        m_failed += files;
        break;
    case FileState::Stopped:
        m_stopped += files;
        break;
    // These states are no ending, so `files` goes into no counter, though `pieces` has already
    // been added.
    case FileState::Waiting:
    case FileState::Working:
    case FileState::Probing:
        break;
    }
}

// Each counter is loaded separately, so a snapshot taken while workers run may mix moments.
// Dropped files count as stopped but not as done.
JobCounts Job::counts() const
{
    return {m_done, m_ok, m_skipped, m_failed, m_stopped + m_dropped, m_pieces, m_kept_sets};
}

void Job::add_output_dir(const QString &dir)
{
    std::lock_guard lock(m_state_lock);
    if (!m_output_dirs.contains(dir))
        m_output_dirs.append(dir);
}

QStringList Job::output_dirs() const
{
    std::lock_guard lock(m_state_lock);
    return m_output_dirs;
}

bool Job::mark_completed()
{
    std::lock_guard lock(m_state_lock);
    if (m_completed)
        return false;
    m_completed = true;
    return true;
}

} // namespace mirdavel::jobs
