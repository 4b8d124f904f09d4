#include "jobs/job_progress.h"

#include <algorithm>
#include <cmath>

namespace mirdavel::jobs {

void JobProgress::set_total(std::int64_t total)
{
    std::lock_guard lock(counter_lock);
    m_total_tasks = total;
}

void JobProgress::raise_total(std::int64_t at_least)
{
    std::lock_guard lock(counter_lock);
    if (m_total_tasks < at_least)
        m_total_tasks = at_least;
}

// The count goes up even under a plan, so completed_tasks stays right when the bar no longer uses
// it. With 3 of 8 steps done the value is 37.5; a total of 0 is taken as 1, so the first step
// gives 100 instead of a division by zero.
std::optional<double> JobProgress::step()
{
    std::lock_guard lock(counter_lock);
    ++m_completed_tasks;
    if (m_planned)
        return std::nullopt;
    const double value = static_cast<double>(m_completed_tasks)
        / static_cast<double>(std::max<std::int64_t>(1, m_total_tasks)) * 100.0;
    return std::min(100.0, value);
}

std::int64_t JobProgress::total_tasks() const
{
    std::lock_guard lock(counter_lock);
    return m_total_tasks;
}

std::int64_t JobProgress::completed_tasks() const
{
    std::lock_guard lock(counter_lock);
    return m_completed_tasks;
}

void JobProgress::plan_files(const QStringList &files, const std::vector<std::optional<double>> &media)
{
    std::lock_guard lock(counter_lock);
    double known = 0.0;
    int known_count = 0;
    for (const std::optional<double> &seconds : media) {
        if (seconds && *seconds > 0.0) {
            known += *seconds;
            ++known_count;
        }
    }
    // Lengths of 10 s, unknown and 30 s give a mean of 20, so the weights become 10, 20 and 30 and
    // their sum 60. Empty windows do not pull the mean down, as only lengths above 0 enter it.
    const double mean = known_count > 0 ? known / known_count : 1.0;
    m_planned = true;
    m_files.clear();
    m_weight_sum = 0.0;
    m_filled = 0.0;
    m_bar_posted = 0.0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const std::optional<double> seconds = i < static_cast<qsizetype>(media.size())
            ? media[static_cast<std::size_t>(i)]
            : std::nullopt;
        FileShare share;
        // A window known to be empty holds no share: the file is passed over.
        share.weight = seconds ? std::max(0.0, *seconds) : mean;
        m_weight_sum += share.weight;
        m_files.insert(files[i], share);
    }
    // Only empty windows: every file holds an equal share.
    if (m_weight_sum <= 0.0) {
        for (FileShare &share : m_files)
            share.weight = 1.0;
        // Without this new sum bar_value would stay at 0 for the whole job.
        m_weight_sum = static_cast<double>(m_files.size());
    }
}

// The reference points into m_files, where a later insert may move the entries. Callers look the
// file up once under the lock and let the reference go with it.
JobProgress::FileShare &JobProgress::share_of(const QString &file)
{
    auto it = m_files.find(file);
    if (it == m_files.end()) {
        // A file outside the plan has no share of a planned bar.
        FileShare share;
        share.weight = m_planned ? 0.0 : 1.0;
        it = m_files.insert(file, share);
    }
    return *it;
}

double JobProgress::bar_value() const
{
    if (m_weight_sum <= 0.0)
        return 0.0;
    return std::clamp(m_filled / m_weight_sum * 100.0, 0.0, 100.0);
}

double JobProgress::value() const
{
    std::lock_guard lock(counter_lock);
    if (!m_planned) {
        return std::min(100.0, static_cast<double>(m_completed_tasks)
                                   / static_cast<double>(std::max<std::int64_t>(1, m_total_tasks)) * 100.0);
    }
    return bar_value();
}

ProgressPosts JobProgress::settle(FileShare &share, bool file_ended)
{
    double fraction = 0.0;
    if (share.ended || (share.pieces_planned > 0 && share.pieces_written >= share.pieces_planned))
        fraction = 1.0;
    else if (share.media_planned && *share.media_planned > 0.0)
        fraction = std::clamp(share.media_done / *share.media_planned, 0.0, 1.0);
    else if (share.pieces_planned > 0)
        fraction = static_cast<double>(share.pieces_written) / static_cast<double>(share.pieces_planned);
    // Never back: a run tried again reports from its start once more.
    fraction = std::max(fraction, share.fraction);
    m_filled += share.weight * (fraction - share.fraction);
    share.fraction = fraction;

    ProgressPosts posts;
    const Clock::time_point now = Clock::now();
    // The interval runs from the percent last posted: a file's first move
    // shows at once, so a long run that reports once and then works on
    // for minutes is not left at nothing (an ended file's state says
    // enough).
    const double percent = fraction * 100.0;
    const bool due = !share.percent_time || now - *share.percent_time >= FILE_INTERVAL;
    if (!file_ended && percent - share.percent_posted.value_or(0.0) >= LEAST_MOVE && due) {
        posts.file = percent;
        share.percent_posted = percent;
        share.percent_time = now;
    }
    if (m_planned) {
        // Sums of shares are not exact: a move is counted with a little
        // slack, and a full bar is always shown.
        constexpr double SLACK = 1e-9;
        const double bar = bar_value();
        const bool full = bar >= 100.0 - SLACK && m_bar_posted < 100.0 - SLACK;
        if (std::abs(bar - m_bar_posted) >= LEAST_MOVE - SLACK || full) {
            posts.job = bar;
            m_bar_posted = bar;
        }
    }
    return posts;
}

ProgressPosts JobProgress::plan_file_media(const QString &file, double seconds)
{
    std::lock_guard lock(counter_lock);
    FileShare &share = share_of(file);
    share.media_planned = seconds;
    return settle(share);
}

ProgressPosts JobProgress::file_media_done(const QString &file, double seconds)
{
    std::lock_guard lock(counter_lock);
    FileShare &share = share_of(file);
    share.media_done = std::max(share.media_done, seconds);
    return settle(share);
}

ProgressPosts JobProgress::file_pieces(const QString &file, std::int64_t written, std::int64_t planned)
{
    std::lock_guard lock(counter_lock);
    FileShare &share = share_of(file);
    // Pieces cut on several threads may report out of order.
    share.pieces_written = std::max(share.pieces_written, written);
    share.pieces_planned = planned;
    ProgressPosts posts = settle(share);
    const Clock::time_point now = Clock::now();
    const bool edge = written == 0 || (planned > 0 && share.pieces_written >= planned);
    if (edge || !share.pieces_time || now - *share.pieces_time >= FILE_INTERVAL) {
        // The highest count so far is posted, so a late report of 3 after one of 5 cannot take the
        // display back.
        posts.pieces = std::pair(share.pieces_written, share.pieces_planned);
        share.pieces_time = now;
        share.pieces_pending = false;
    } else {
        share.pieces_pending = true;
    }
    return posts;
}

ProgressPosts JobProgress::end_file(const QString &file, bool whole)
{
    std::lock_guard lock(counter_lock);
    FileShare &share = share_of(file);
    // Has to be set before settle, which reads it to fill the share.
    share.ended = whole;
    ProgressPosts posts = settle(share, true);
    // The last count held back is shown now: the file has no later one.
    if (share.pieces_pending) {
        posts.pieces = std::pair(share.pieces_written, share.pieces_planned);
        share.pieces_pending = false;
    }
    return posts;
}

} // namespace mirdavel::jobs
