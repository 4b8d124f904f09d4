#pragma once

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdint>

namespace mirdavel::platform {

// The tools of one owner (a job, the preview). A tool run on a thread
// where a group is in use (ToolGroup::Use) belongs to that group, and
// ending the group ends its running tools at once and refuses its starts
// from then on, without touching any other group's. A group is never let
// go again: its owner makes a new one (the next job has its own). A tool
// run where no group is in use belongs to none; only the program-wide kill
// below reaches it.
class ToolGroup {
public:
    ToolGroup();
    ToolGroup(const ToolGroup &) = delete;
    ToolGroup &operator=(const ToolGroup &) = delete;

    // Ends the group's running tools at once; each later start of the
    // group throws EndedByStop, and a tool that is just starting is ended
    // by its own run as soon as it is known.
    void end_now();
    bool ended() const { return m_ended.load(); }
    std::uint64_t id() const { return m_id; }

    // Puts `group` in use on the calling thread for this object's life.
    class Use {
    public:
        explicit Use(const ToolGroup &group);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;

    private:
        const ToolGroup *m_previous;
    };

    // The group in use on the calling thread; none: nullptr.
    static const ToolGroup *current();

private:
    const std::uint64_t m_id;
    std::atomic<bool> m_ended{false};
};

// Only for leaving the program (closing the window, a signal on the
// command line): ends every tool that is running now, of every group and
// of none, at once, and refuses to start any more (each refused start
// throws EndedByStop) until allow_tool_starts().
// A tool that is just starting is ended by its own run as soon as it is
// known. Async-signal-safe. The tools run in process groups of their own,
// so a Ctrl-C in the terminal reaches the program, which decides what the
// tools get.
void kill_running_tools();

// Lets tools start again after kill_running_tools() (tests that go on
// after it).
void allow_tool_starts();

// kill_running_tools() was called and allow_tool_starts() not since.
bool tool_starts_refused();

// A tool started on the calling thread now would be refused: the
// program-wide kill, or the end of the group in use here.
bool tool_starts_refused_here();

// Waits until no tool started here is running or starting, at most
// `timeout_ms`; true when none is. Not for a signal handler.
bool wait_for_tools_to_end(int timeout_ms);

// Counts a tool as busy from before its start until it was reaped, and
// refuses the start once a kill-all has begun or the calling thread's
// group has ended: throws EndedByStop naming `program`.
class BusyTool {
public:
    explicit BusyTool(const QString &program);
    ~BusyTool();
    BusyTool(const BusyTool &) = delete;
    BusyTool &operator=(const BusyTool &) = delete;
};

struct ToolSlot;

// Records a running tool by its process id (outside Windows also the id of
// its process group), with the group in use on the calling thread, for the
// lifetime of the object, so that a kill-all or the end of its group
// reaches it.
class RunningTool {
public:
    explicit RunningTool(qint64 id);
    ~RunningTool();
    // A kill-all or the end of its group ended the tool while it was
    // recorded here.
    bool ended_by_kill() const;
    // No slot was free: the tool was ended at once, untracked.
    bool refused() const { return m_refused; }
    RunningTool(const RunningTool &) = delete;
    RunningTool &operator=(const RunningTool &) = delete;

private:
    ToolSlot *m_slot = nullptr;
    std::uint64_t m_claim = 0;
    bool m_refused = false;
};

} // namespace mirdavel::platform
