#include "jobs/ui_inbox.h"

#include <QElapsedTimer>

#include <algorithm>
#include <iterator>

namespace mirdavel::jobs {

namespace {

// Appending a line costs the log view some microseconds of layout: this
// many make a few milliseconds.
constexpr std::size_t LINES_AT_ONCE = 200;

} // namespace

UiInbox::UiInbox(std::function<void(const std::vector<LogRecord> &)> show_lines)
    : m_show_lines(std::move(show_lines))
{
}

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

bool UiInbox::put_lines(const std::vector<LogRecord> &lines)
{
    const std::lock_guard lock(m_mutex);
    const bool waiting = !m_lines.empty();
    m_lines.insert(m_lines.end(), lines.begin(), lines.end());
    // Lines already waiting have their showing queued; these join it.
    return waiting ? false : push([this] { show_waiting_lines(); });
}

void UiInbox::show_waiting_lines()
{
    std::vector<LogRecord> shown;
    {
        const std::lock_guard lock(m_mutex);
        const auto count = static_cast<std::ptrdiff_t>(std::min(m_lines.size(), LINES_AT_ONCE));
        shown.assign(std::make_move_iterator(m_lines.begin()), std::make_move_iterator(m_lines.begin() + count));
        m_lines.erase(m_lines.begin(), m_lines.begin() + count);
        if (!m_lines.empty()) {
            // The rest come next, still ahead of whatever was put after
            // them.
            m_work.push_front([this] { show_waiting_lines(); });
        }
    }
    if (!shown.empty())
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
