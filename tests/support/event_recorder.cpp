/*
 * Moves what jobs post from the channel into one growing record, and answers queries by filtering
 * that record by event kind. Queries drain first, so they include whatever is waiting at that
 * moment. Nothing here removes recorded events: after a second job, a query returns the first
 * job's events too, in front. The record has no lock, so calls belong on one thread.
 */
#include "support/event_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace test_support {

void EventRecorder::drain()
{
    // A zero timeout makes an empty channel end the loop instead of blocking it.
    while (auto event = channel.get(std::chrono::milliseconds(0)))
        m_events.push_back(std::move(*event));
}

QStringList EventRecorder::logs()
{
    QStringList lines;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::Log))
        lines << *event.text();
    return lines;
}

std::vector<mirdavel::jobs::LogRecord> EventRecorder::log_records()
{
    std::vector<mirdavel::jobs::LogRecord> records;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::Log))
        records.push_back(*event.record());
    return records;
}

std::vector<double> EventRecorder::progress()
{
    std::vector<double> values;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::Progress))
        values.push_back(*event.number());
    return values;
}

QStringList EventRecorder::statuses()
{
    QStringList texts;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::Status))
        texts << *event.text();
    return texts;
}

QList<QStringList> EventRecorder::job_starts()
{
    QList<QStringList> starts;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::JobStart))
        starts << *event.files();
    return starts;
}

std::vector<mirdavel::jobs::FileStateChange> EventRecorder::file_states()
{
    std::vector<mirdavel::jobs::FileStateChange> changes;
    for (const auto &event : events_of(mirdavel::jobs::EventKind::FileState))
        changes.push_back(*event.change());
    return changes;
}

std::vector<mirdavel::jobs::Event> EventRecorder::all()
{
    drain();
    return m_events;
}

std::vector<mirdavel::jobs::Event> EventRecorder::events_of(mirdavel::jobs::EventKind kind)
{
    drain();
    std::vector<mirdavel::jobs::Event> chosen;
    for (const auto &event : m_events) {
        // Copies, so a later drain that grows the record cannot invalidate the result.
        if (event.kind == kind)
            chosen.push_back(event);
    }
    return chosen;
}

bool EventRecorder::wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Tested before the timeout, so a condition that already holds succeeds even with a
        // `timeout_ms` of 0.
        if (done())
            return true;
        if (timer.elapsed() > timeout_ms)
            return false;
        // processEvents returns early when nothing is pending; the pause keeps the loop from
        // spinning.
        QThread::msleep(5);
    }
}

} // namespace test_support
