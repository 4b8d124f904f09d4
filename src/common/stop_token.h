#pragma once

#include <atomic>

namespace mirdavel {

// A read-only view of a job's two stop flags: a stop lets the running piece
// end and starts no more; a stop at once has also ended the running tools.
// An empty token never stops.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(const std::atomic<bool> *stop, const std::atomic<bool> *at_once = nullptr)
        : m_stop(stop), m_at_once(at_once)
    {
    }

    bool stop_requested() const { return m_stop && m_stop->load(); }
    bool stopped_at_once() const { return m_at_once && m_at_once->load(); }

private:
    const std::atomic<bool> *m_stop = nullptr;
    const std::atomic<bool> *m_at_once = nullptr;
};

} // namespace mirdavel
