#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace mirdavel::jobs {

// The progress counters of one job, guarded by `counter_lock`, which is held
// only while they are read and changed.
class JobProgress {
public:
    void reset()
    {
        std::lock_guard lock(counter_lock);
        m_total_tasks = 0;
        m_completed_tasks = 0;
    }

    void set_total(std::int64_t total)
    {
        std::lock_guard lock(counter_lock);
        m_total_tasks = total;
    }

    // A long file raises the job's total to its own piece count.
    void raise_total(std::int64_t at_least)
    {
        std::lock_guard lock(counter_lock);
        if (m_total_tasks < at_least)
            m_total_tasks = at_least;
    }

    // Counts one step and returns the progress value, never above 100.
    double step()
    {
        std::lock_guard lock(counter_lock);
        ++m_completed_tasks;
        const double value = static_cast<double>(m_completed_tasks)
            / static_cast<double>(std::max<std::int64_t>(1, m_total_tasks)) * 100.0;
        return std::min(100.0, value);
    }

    std::int64_t total_tasks() const
    {
        std::lock_guard lock(counter_lock);
        return m_total_tasks;
    }

    std::int64_t completed_tasks() const
    {
        std::lock_guard lock(counter_lock);
        return m_completed_tasks;
    }

private:
    mutable std::mutex counter_lock;
    std::int64_t m_total_tasks = 0;
    std::int64_t m_completed_tasks = 0;
};

} // namespace mirdavel::jobs
