/*
 * Hands events from producers to the consumer under one mutex, with a condition variable for each
 * side to wait on.
 */
#include "jobs/event_channel.h"

namespace mirdavel::jobs {

// A capacity of 0 becomes 1; otherwise the wait in put() could never end.
EventChannel::EventChannel(std::size_t capacity)
    : m_capacity(capacity == 0 ? 1 : capacity)
{
}

void EventChannel::put(Event event)
{
    {
        std::unique_lock lock(m_mutex);
        m_not_full.wait(lock, [this] { return m_events.size() < m_capacity; });
        m_events.push_back(std::move(event));
    }
    m_not_empty.notify_one();
}

std::optional<Event> EventChannel::get(std::chrono::milliseconds timeout)
{
    std::optional<Event> event;
    {
        std::unique_lock lock(m_mutex);
        if (!m_not_empty.wait_for(lock, timeout, [this] { return !m_events.empty(); }))
            return std::nullopt;
        event = std::move(m_events.front());
        m_events.pop_front();
    }
    // Notifies after the lock is released, so the woken producer need not wait for this thread's
    // mutex.
    m_not_full.notify_one();
    return event;
}

std::size_t EventChannel::size() const
{
    std::lock_guard lock(m_mutex);
    return m_events.size();
}

} // namespace mirdavel::jobs
