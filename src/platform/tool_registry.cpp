#include "platform/tool_registry.h"

#include "common/error.h"
#include "platform/process_runner_system.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <array>
#include <atomic>

namespace mirdavel::platform {

// One running tool: its process group (its process on Windows), and
// whether a kill-all ended it. Plain atomics, so a signal handler can read
// and write them without locking.
struct ToolSlot {
    std::atomic<qint64> id{0};
    std::atomic<bool> killed{false};
};

namespace {

std::array<ToolSlot, 256> &tool_slots()
{
    static std::array<ToolSlot, 256> table{};
    return table;
}

// Set by kill_running_tools(), cleared by allow_tool_starts().
std::atomic<bool> starts_refused{false};
// Tools between their start attempt and being reaped.
std::atomic<int> tools_busy{0};

static_assert(std::atomic<qint64>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                  && std::atomic<int>::is_always_lock_free,
              "the kill-all runs in signal handlers");

} // namespace

BusyTool::BusyTool(const QString &program)
{
    // Sequentially consistent with kill_running_tools(), which sets the
    // flag and then waits for the count: one of the two sees the other.
    tools_busy.fetch_add(1);
    if (starts_refused.load()) {
        tools_busy.fetch_sub(1);
        throw EndedByStop(QCoreApplication::translate("Platform", "%1 未启动：正在结束所有工具")
                              .arg(QFileInfo(program).completeBaseName()));
    }
}

BusyTool::~BusyTool()
{
    tools_busy.fetch_sub(1);
}

RunningTool::RunningTool(qint64 id)
{
    for (ToolSlot &slot : tool_slots()) {
        qint64 empty = 0;
        if (slot.id.compare_exchange_strong(empty, id)) {
            m_slot = &slot;
            break;
        }
    }
    if (!m_slot) {
        // Untracked, a kill-all could not reach it.
        kill_tool(id);
        m_refused = true;
        return;
    }
    // The slot is stored before the flag is read, and kill_running_tools()
    // sets the flag before it reads the slots: a tool that starts while a
    // kill-all runs is ended by one of the two.
    if (starts_refused.load()) {
        m_slot->killed.store(true);
        kill_tool(id);
    }
}

RunningTool::~RunningTool()
{
    if (m_slot) {
        m_slot->killed.store(false);
        m_slot->id.store(0);
    }
}

bool RunningTool::ended_by_kill() const
{
    return m_slot && m_slot->killed.load();
}

void kill_running_tools()
{
    starts_refused.store(true);
    kill_tool_job();
    for (ToolSlot &slot : tool_slots()) {
        const qint64 id = slot.id.load();
        if (id <= 0)
            continue;
        slot.killed.store(true);
        kill_tool(id);
    }
}

void allow_tool_starts()
{
    starts_refused.store(false);
}

bool tool_starts_refused()
{
    return starts_refused.load();
}

bool wait_for_tools_to_end(int timeout_ms)
{
    QElapsedTimer timer;
    timer.start();
    while (tools_busy.load() > 0) {
        if (timer.elapsed() >= timeout_ms)
            return false;
        QThread::msleep(1);
    }
    return true;
}

} // namespace mirdavel::platform
