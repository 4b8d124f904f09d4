#pragma once

#include "split/file_processor.h"

#include <QString>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace mirdavel::jobs {

// One source file of a job, with what the lister probed of it
// and the stem its pieces are named after.
struct WorkItem {
    QString path;
    split::ListedSource listed;
    QString stem;
};

// A first-in, first-out queue of work items that counts the unfinished
// ones: one more for each item put, one less for each item marked done.
class WorkQueue {
public:
    void put(WorkItem item)
    {
        {
            std::lock_guard lock(m_mutex);
            m_items.push_back(std::move(item));
            ++m_unfinished;
        }
        m_not_empty.notify_one();
    }

    std::optional<WorkItem> get(std::chrono::milliseconds timeout)
    {
        std::unique_lock lock(m_mutex);
        if (!m_not_empty.wait_for(lock, timeout, [this] { return !m_items.empty() || m_closed; })
            || m_items.empty())
            return std::nullopt;
        WorkItem item = std::move(m_items.front());
        m_items.pop_front();
        return item;
    }

    std::optional<WorkItem> get_nowait() { return get(std::chrono::milliseconds(0)); }

    // Marks one taken item done and returns how many remain unfinished.
    std::int64_t task_done()
    {
        std::lock_guard lock(m_mutex);
        if (m_unfinished > 0)
            --m_unfinished;
        return m_unfinished;
    }

    // Wakes every waiting taker: the job has ended, so idle workers need not
    // wait out their time-out. Items still queued can be taken.
    void close()
    {
        {
            std::lock_guard lock(m_mutex);
            m_closed = true;
        }
        m_not_empty.notify_all();
    }

    std::int64_t unfinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_unfinished;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_not_empty;
    std::deque<WorkItem> m_items;
    std::int64_t m_unfinished = 0;
    bool m_closed = false;
};

} // namespace mirdavel::jobs
