#pragma once

#include "jobs/event_channel.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace test_support {

// Collects what a job posts. The channel is large enough that producers
// never wait, so tests drain it on their own thread.
class EventRecorder {
public:
    mirdavel::jobs::EventChannel channel{1'000'000};

    // Takes every waiting event into the record.
    void drain();

    QStringList logs();
    // The log lines as they came: kind, file and text.
    std::vector<mirdavel::jobs::LogRecord> log_records();
    std::vector<double> progress();
    QStringList statuses();
    // The files of each job start, and every file state in order.
    QList<QStringList> job_starts();
    std::vector<mirdavel::jobs::FileStateChange> file_states();
    // Every event so far, of every kind, in order.
    std::vector<mirdavel::jobs::Event> all();

    // Drains and runs the thread's events until `done` holds; false after
    // `timeout_ms`.
    bool wait_until(const std::function<bool()> &done, int timeout_ms = 20000);

private:
    std::vector<mirdavel::jobs::Event> events_of(mirdavel::jobs::EventKind kind);

    std::vector<mirdavel::jobs::Event> m_events;
};

} // namespace test_support
