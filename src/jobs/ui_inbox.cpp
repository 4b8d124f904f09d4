#include "jobs/ui_inbox.h"

#include <QElapsedTimer>

namespace mirdavel::jobs {

namespace {

// Appending a line costs the log view some microseconds of layout: this
// many make a few milliseconds.
constexpr qsizetype LINES_AT_ONCE = 200;

} // namespace

UiInbox::UiInbox(std::function<void(const QStringList &)> show_lines) : m_show_lines(std::move(show_lines)) {}

bool UiInbox::push(std::function<void()> work)
{
    const bool first = m_work.empty();
    m_work.push_back(std::move(work));
    return first;
}

bool UiInbox::put(std::function<void()> work)
{
    const std::lock_guard lock(m_mutex);
    return push(std::move(work));
}

bool UiInbox::put_lines(const QStringList &lines)
{
    const std::lock_guard lock(m_mutex);
    const bool waiting = !m_lines.isEmpty();
    m_lines += lines;
    // Lines already waiting have their showing queued; these join it.
    return waiting ? false : push([this] { show_waiting_lines(); });
}

void UiInbox::show_waiting_lines()
{
    QStringList shown;
    {
        const std::lock_guard lock(m_mutex);
        if (m_lines.size() <= LINES_AT_ONCE) {
            shown.swap(m_lines);
        } else {
            shown = m_lines.first(LINES_AT_ONCE);
            m_lines.remove(0, LINES_AT_ONCE);
            // The rest come next, still ahead of whatever was put after
            // them.
            m_work.push_front([this] { show_waiting_lines(); });
        }
    }
    if (!shown.isEmpty())
        m_show_lines(shown);
}

bool UiInbox::drain(std::chrono::milliseconds budget)
{
    QElapsedTimer clock;
    clock.start();
    while (true) {
        std::function<void()> work;
        {
            const std::lock_guard lock(m_mutex);
            if (m_work.empty())
                return false;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        work();
        // At least one piece of work per slice, however long it took.
        if (clock.elapsed() >= budget.count()) {
            const std::lock_guard lock(m_mutex);
            return !m_work.empty();
        }
    }
}

} // namespace mirdavel::jobs
