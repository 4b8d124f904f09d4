#pragma once

#include <atomic>

namespace mirdavel {

// A read-only view of a job's stop flag; an empty token never stops.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(const std::atomic<bool> *flag) : m_flag(flag) {}

    bool stop_requested() const { return m_flag && m_flag->load(); }

private:
    const std::atomic<bool> *m_flag = nullptr;
};

} // namespace mirdavel
