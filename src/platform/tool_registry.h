#pragma once

#include <QString>
#include <QtGlobal>

namespace mirdavel::platform {

// Ends every tool that is running now, at once, and refuses to start any
// more (each refused start throws ToolFailure) until allow_tool_starts().
// A tool that is just starting is ended by its own run as soon as it is
// known. Async-signal-safe. The tools run in process groups of their own,
// so a Ctrl-C in the terminal reaches the program, which decides what the
// tools get.
void kill_running_tools();

// Lets tools start again after kill_running_tools(): call it when the next
// job starts.
void allow_tool_starts();

// kill_running_tools() was called and allow_tool_starts() not since.
bool tool_starts_refused();

// Waits until no tool started here is running or starting, at most
// `timeout_ms`; true when none is. Not for a signal handler.
bool wait_for_tools_to_end(int timeout_ms);

// Counts a tool as busy from before its start until it was reaped, and
// refuses the start once a kill-all has begun: throws ToolFailure naming
// `program`.
class BusyTool {
public:
    explicit BusyTool(const QString &program);
    ~BusyTool();
    BusyTool(const BusyTool &) = delete;
    BusyTool &operator=(const BusyTool &) = delete;
};

struct ToolSlot;

// Records a running tool by its process id (outside Windows also the id of
// its process group) for the lifetime of the object, so that a kill-all
// reaches it.
class RunningTool {
public:
    explicit RunningTool(qint64 id);
    ~RunningTool();
    // A kill-all ended the tool while it was recorded here.
    bool ended_by_kill() const;
    // No slot was free: the tool was ended at once, untracked.
    bool refused() const { return m_refused; }
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

private:
    ToolSlot *m_slot = nullptr;
    bool m_refused = false;
};

} // namespace mirdavel::platform
