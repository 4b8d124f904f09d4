/*
 * Sums the media seconds reported by a file's runs and passes each new total to the reporter.
 * Clocks and finished runs both end in one mutex-guarded step, and a clock holds a pointer to its
 * tally, so the tally must outlive it.
 */
#include "split/media_tally.h"

#include <algorithm>
#include <numeric>

namespace mirdavel::split {

MediaTally::MediaTally(Reporter *reporter, std::vector<double> spans)
    : m_reporter(reporter), m_spans(std::move(spans)), m_done(m_spans.size(), 0.0)
{
    for (double &span : m_spans)
        span = std::max(0.0, span);
    if (m_reporter)
        m_reporter->plan_media(std::accumulate(m_spans.begin(), m_spans.end(), 0.0));
}

tools::MediaClock MediaTally::clock(std::size_t index)
{
    if (!m_reporter || index >= m_spans.size())
        return {};
    return [this, index](double seconds) { reach(index, seconds); };
}

void MediaTally::finish(std::size_t index)
{
    if (index < m_spans.size())
        reach(index, m_spans[index]);
}

void MediaTally::reach(std::size_t index, double seconds)
{
    if (!m_reporter)
        return;
    double sum = 0.0;
    {
        std::lock_guard lock(m_mutex);
        // A run tried again reports from its start once more.
        const double done = std::clamp(seconds, 0.0, m_spans[index]);
        // Only progress past a run's best so far counts: with a span of 10, reports of 4, 1 and 6
        // give totals of 4, 4 and 6.
        if (!(done > m_done[index]))
            return;
        m_sum += done - m_done[index];
        m_done[index] = done;
        sum = m_sum;
    }
    m_reporter->media_done(sum);
}

} // namespace mirdavel::split
