#pragma once

#include <atomic>

namespace mirdavel {

// How a stop travels, from the button (or Ctrl-C) to the last byte written:
//
// 1. The job (jobs/job_engine.h, Job) owns two flags. `stop_event`: queue
//    nothing more, let the running pieces end. `stop_at_once`: the running
//    tools were ended too. JobEngine::stop_processing sets the first after
//    emptying the work queue; JobEngine::stop_at_once sets the second.
// 2. Every file of the job reads them through a StopToken (below): the plan
//    and the piece loops stop taking pieces. A run that the stop at once
//    ended (or refused to start) throws EndedByStop (common/error.h), and its
//    file counts as stopped, not failed; any other failure, even one that
//    comes during the stop, fails its file with its own message.
// 3. A stop at once also ends the job's tool group (platform/tool_registry.h:
//    ToolGroup, which every thread of the job puts in use): the job's
//    running ffmpeg and ffprobe are ended, and no tool of the job starts
//    again (nor does a set's lock file get made for it); the next job has
//    a group of its own. The preview's tools are a group of their own too,
//    which a job's stop never reaches.
// 4. The runs in flight (tools/runner.h) are registered with their
//    temporary outputs, and the sets' lock files and files written under a
//    temporary name as in-flight files (tools/in_flight_runs.h). Only for
//    leaving the program (closing the window, a signal or a closed output
//    on the command line), end_all_runs_now throws the registry's
//    program-wide kill switch (kill_running_tools: every tool of every
//    group ends, none starts) and removes them all, so a program that ends
//    without running destructors leaves nothing behind.
//
// A read-only view of a job's two stop flags: a stop lets the running piece
// end and starts no more; a stop at once has also ended the running tools.
// An empty token never stops.
class StopToken {
public:
    StopToken() = default;
    explicit StopToken(const std::atomic<bool> *stop, const std::atomic<bool> *at_once = nullptr)
        : m_stop(stop), m_at_once(at_once)
    {
    }

    bool stop_requested() const { return m_stop && m_stop->load(); }
    bool stopped_at_once() const { return m_at_once && m_at_once->load(); }

private:
    const std::atomic<bool> *m_stop = nullptr;
    const std::atomic<bool> *m_at_once = nullptr;
};

} // namespace mirdavel
