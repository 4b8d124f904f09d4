#include "support/event_recorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace test_support {

void EventRecorder::drain()
{
    while (auto event = channel.get(std::chrono::milliseconds(0)))
        m_events.push_back(std::move(*event));
}

QStringList EventRecorder::logs()
{
    drain();
    QStringList lines;
    for (const auto &event : m_events) {
        if (event.kind == QStringLiteral("log"))
            lines << *event.text();
    }
    return lines;
}

std::vector<double> EventRecorder::progress()
{
    drain();
    std::vector<double> values;
    for (const auto &event : m_events) {
        if (event.kind == QStringLiteral("progress"))
            values.push_back(*event.number());
    }
    return values;
}

QStringList EventRecorder::statuses()
{
    drain();
    QStringList texts;
    for (const auto &event : m_events) {
        if (event.kind == QStringLiteral("status"))
            texts << *event.text();
    }
    return texts;
}

bool EventRecorder::wait_until(const std::function<bool()> &done, int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (true) {
        drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done())
            return true;
        if (timer.elapsed() > timeout_ms)
            return false;
        QThread::msleep(5);
    }
}

} // namespace test_support
