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

// One running tool: its process group (its process on Windows), the
// group of tools it belongs to (0: none), and which of the slot's tools a
// kill-all or the end of a group ended. Each tool that takes the slot gets
// the next claim number, so an end that read the slot just before its tool
// left marks only that tool, never the next one. Plain atomics, so a
// signal handler can read and write them without locking.
struct ToolSlot {
    std::atomic<qint64> id{0};
    std::atomic<std::uint64_t> claim{0};
    std::atomic<std::uint64_t> group{0};
    std::atomic<std::uint64_t> killed_claim{0};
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

// Ids of groups; 0 is no group.
std::atomic<std::uint64_t> next_group_id{1};

thread_local const ToolGroup *t_group = nullptr;

bool refused_here()
{
    return starts_refused.load() || (t_group && t_group->ended());
}

// Ends the slot's tool when it is still the one that was read, of `group`
// unless that is none (0: any group). Async-signal-safe.
void end_slot(ToolSlot &slot, std::uint64_t group)
{
    // A tool stores its id, then its claim, then its group; it leaves
    // with its group first and its id last. Read so, a claim that holds
    // the slot from the first read to the last owns the id read between.
    if (group != 0 && slot.group.load() != group)
        return;
    const std::uint64_t claim = slot.claim.load();
    const qint64 id = slot.id.load();
    if (id <= 0 || (group != 0 && slot.group.load() != group) || slot.claim.load() != claim)
        return;
    slot.killed_claim.store(claim);
    kill_tool(id);
}

static_assert(std::atomic<qint64>::is_always_lock_free && std::atomic<bool>::is_always_lock_free
                  && std::atomic<int>::is_always_lock_free && std::atomic<std::uint64_t>::is_always_lock_free,
              "the kill-all runs in signal handlers");

} // namespace

ToolGroup::ToolGroup() : m_id(next_group_id.fetch_add(1)) {}

void ToolGroup::end_now()
{
    // The flag is set before the slots are read, and a starting tool
    // stores its slot before it reads the flag: one of the two ends it.
    m_ended.store(true);
    for (ToolSlot &slot : tool_slots())
        end_slot(slot, m_id);
}

ToolGroup::Use::Use(const ToolGroup &group) : m_previous(t_group)
{
    t_group = &group;
}

ToolGroup::Use::~Use()
{
    t_group = m_previous;
}

const ToolGroup *ToolGroup::current()
{
    return t_group;
}

BusyTool::BusyTool(const QString &program)
{
    // Sequentially consistent with kill_running_tools(), which sets the
    // flag and then waits for the count: one of the two sees the other.
    tools_busy.fetch_add(1);
    if (refused_here()) {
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
    const std::uint64_t group = t_group ? t_group->id() : 0;
    for (ToolSlot &slot : tool_slots()) {
        qint64 empty = 0;
        if (slot.id.compare_exchange_strong(empty, id)) {
            m_claim = slot.claim.fetch_add(1) + 1;
            slot.group.store(group);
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
    // The slot (with its group) is stored before the flags are read, and
    // kill_running_tools() or ToolGroup::end_now() sets its flag before it
    // reads the slots: a tool that starts while either runs is ended by
    // one of the two.
    if (refused_here()) {
        m_slot->killed_claim.store(m_claim);
        kill_tool(id);
    }
}

RunningTool::~RunningTool()
{
    if (m_slot) {
        m_slot->group.store(0);
        m_slot->id.store(0);
    }
}

bool RunningTool::ended_by_kill() const
{
    return m_slot && m_slot->killed_claim.load() == m_claim;
}

void kill_running_tools()
{
    starts_refused.store(true);
    kill_tool_job();
    for (ToolSlot &slot : tool_slots())
        end_slot(slot, 0);
}

void allow_tool_starts()
{
    starts_refused.store(false);
}

bool tool_starts_refused()
{
    return starts_refused.load();
}

bool tool_starts_refused_here()
{
    return refused_here();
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
