#pragma once

#include "common/stop_token.h"
#include "jobs/event_channel.h"
#include "jobs/job_progress.h"
#include "jobs/params.h"
#include "jobs/piece_pool.h"
#include "jobs/typed_settings.h"
#include "jobs/work_queue.h"
#include "platform/tool_registry.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>

namespace mirdavel::jobs {

// One run over the source list: a split job or a trim-only batch. Its
// workers take only its own items, so a stopped job's busy workers never
// touch the next job.
// What became of a job's files, counted as they ended.
struct JobCounts {
    int done = 0; // files that ended, whatever became of them
    int ok = 0;
    int skipped = 0;
    int failed = 0;
    int stopped = 0; // including those the stop took off the queue
    std::int64_t pieces = 0;
    // Files whose earlier set (or part of it) was kept beside the new one
    // because it could not go to the trash.
    int kept_sets = 0;
};

class Job {
public:
    Job(int id, JobKind kind) : id(id), kind(kind) {}

    const int id;
    const JobKind kind;
    const std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    WorkQueue work_queue;
    // Where workers with no file left to begin cut pieces of the files in
    // progress (normal and precise mode).
    PiecePool piece_pool;
    bool shares_pieces = false;
    // How many queued files a worker takes at once: a trim batch's
    // workers take several, whose copies share runs.
    std::size_t files_per_take = 1;
    // A split job whose files may share their segment runs: its workers
    // take such files in groups (split::shares_segment_run).
    bool groups_segment_runs = false;
    JobProgress progress;
    int max_threads = 4;
    // Decided when the job starts, so a change of the entry meanwhile
    // cannot send a file elsewhere: the chosen folder (empty: beside each
    // source), and the one folder of a trim batch.
    QString out_folder;
    QString trim_dir;
    // Where the files' media-writing work goes: the engine's runner, which
    // this one keeps the names of the job's output folders for.
    std::unique_ptr<const tools::Runner> runner;
    // The job's own tools: every thread of the job runs its tools in this
    // group, and a stop at once ends the group alone, never the preview's.
    platform::ToolGroup tool_group;

    // Stopping (the whole road is told beside StopToken): a stop queues
    // nothing more; a stop at once has also ended the running tools.
    void request_stop() { m_stop_event = true; }
    bool stop_requested() const { return m_stop_event; }
    // True for the first stop at once only.
    bool request_stop_at_once() { return !m_stop_at_once.exchange(true); }
    bool stopped_at_once() const { return m_stop_at_once; }
    // What each file of the job reads the two flags through.
    StopToken stop_token() const { return StopToken(&m_stop_event, &m_stop_at_once); }

    // Counting: `files` ended as `state` (done, skipped, failed or stopped)
    // with `pieces` written; a file that ended; a file the stop dropped.
    void count(FileState state, std::int64_t pieces = 0, int files = 1);
    void count_ended() { ++m_done; }
    void count_dropped() { ++m_dropped; }
    void count_kept_set() { ++m_kept_sets; }
    int files_done() const { return m_done; }
    JobCounts counts() const;

    // The output folders, in the order the files reported them.
    void add_output_dir(const QString &dir);
    QStringList output_dirs() const;

    // Marks the job complete; true for the first call only.
    bool mark_completed();
    bool completed() const
    {
        std::lock_guard lock(m_state_lock);
        return m_completed;
    }

    // The reviewed settings a file reads when it starts.
    JobSettings settings() const
    {
        std::lock_guard lock(m_settings_lock);
        return m_settings;
    }
    // A reviewed change made while the job runs: later files take it. The
    // output folder stays the one the job started with.
    void update_settings(JobSettings settings)
    {
        std::lock_guard lock(m_settings_lock);
        settings.file.out_folder = m_settings.file.out_folder;
        m_settings = std::move(settings);
    }

private:
    friend class JobEngine;
    std::atomic<bool> m_stop_event = false;
    std::atomic<bool> m_stop_at_once = false;

    std::atomic<int> m_done = 0;
    std::atomic<int> m_ok = 0;
    std::atomic<int> m_skipped = 0;
    std::atomic<int> m_failed = 0;
    std::atomic<int> m_stopped = 0;
    std::atomic<int> m_dropped = 0;
    std::atomic<std::int64_t> m_pieces = 0;
    std::atomic<int> m_kept_sets = 0;

    // Guards the completion flag and the output folders; held only while
    // they are read or changed.
    mutable std::mutex m_state_lock;
    bool m_completed = false;
    QStringList m_output_dirs;
    // Held by the engine while the lister queues the items and starts the
    // workers, so a stop is seen either before that or after all of it.
    std::mutex m_listing_lock;
    bool m_listing_done = false;

    mutable std::mutex m_settings_lock;
    JobSettings m_settings;
};

} // namespace mirdavel::jobs
