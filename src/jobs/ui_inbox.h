#pragma once

#include "jobs/event_channel.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace mirdavel::jobs {

// Work on its way to the UI thread. However fast it comes (ten thousand
// files ending within a second), the UI thread runs it in slices of bounded
// time, so the window keeps painting and answering between them, and log
// lines waiting together reach the view in one append.
class UiInbox {
public:
    // Shows log lines; runs on the UI thread.
    explicit UiInbox(std::function<void(const std::vector<LogRecord> &)> show_lines);

    // Each returns true when the inbox was empty: the caller then schedules
    // one drain() on the UI thread; later work joins that drain.
    bool put(std::function<void()> work);
    bool put_lines(const std::vector<LogRecord> &lines);

    // Runs waiting work, in the order put, until none is left or `budget`
    // has passed (at least one piece). True when work is left for another
    // slice.
    bool drain(std::chrono::milliseconds budget);

private:
    // Must hold m_mutex.
    bool push(std::function<void()> work);
    void show_waiting_lines();

    std::function<void(const std::vector<LogRecord> &)> m_show_lines;
    std::mutex m_mutex;
    std::deque<std::function<void()>> m_work;
    std::deque<LogRecord> m_lines;
};

} // namespace mirdavel::jobs
