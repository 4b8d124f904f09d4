#pragma once

#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class QThread;

namespace mirdavel::jobs {

// A thread of its own that runs the work last handed to it: work handed
// over while it is busy waits for it, and newer work takes the place of
// work that has not begun. Going away, it lets the running work end (a
// tool run is not broken off) and waits for it; what waits is dropped.
class LatestWork {
public:
    explicit LatestWork(const QString &thread_name);
    ~LatestWork();
    LatestWork(const LatestWork &) = delete;
    LatestWork &operator=(const LatestWork &) = delete;

    void post(std::function<void()> work);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::function<void()> m_next;
    bool m_closed = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace mirdavel::jobs
