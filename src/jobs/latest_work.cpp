/*
 * Runs posted functions on one worker thread, with a single slot, m_next, that post() overwrites
 * and run() empties under the mutex.
 */
#include "jobs/latest_work.h"

#include <QThread>

namespace mirdavel::jobs {

LatestWork::LatestWork(const QString &thread_name)
    : m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(thread_name);
    m_thread->start();
}

LatestWork::~LatestWork()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_next = nullptr;
    }
    m_wake.notify_all();
    m_thread->wait();
}

void LatestWork::post(std::function<void()> work)
{
    {
        std::lock_guard lock(m_mutex);
        m_next = std::move(work);
    }
    m_wake.notify_all();
}

void LatestWork::run()
{
    while (true) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closed || m_next; });
            // Tested before the slot is taken, so closing wins over waiting work.
            if (m_closed)
                return;
            work = std::move(m_next);
            m_next = nullptr;
        }
        // Runs unlocked, so post() can fill the slot meanwhile.
        work();
    }
}

} // namespace mirdavel::jobs
