#pragma once

#include "jobs/event_channel.h"
#include "jobs/job.h"
#include "jobs/job_progress.h"
#include "jobs/params.h"
#include "jobs/piece_pool.h"
#include "jobs/start_checks.h"
#include "jobs/typed_settings.h"
#include "jobs/work_queue.h"
#include "split/file_processor.h"
#include "split/split_settings.h"
#include "split/trim_batch.h"
#include "tools/real_runner.h"
#include "tools/runner.h"
#include "tools/tool_runs.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace mirdavel::jobs {

struct ListedJob;

// What the engine needs of its owner (the window, or a headless front
// end). Everything named "ui" runs on the owner's UI thread.
struct EngineHooks {
    std::function<QStringList()> source_items;
    // Runs work on the UI thread after `delay_ms`, in posting order; never waits.
    std::function<void(int delay_ms, std::function<void()>)> post_to_ui;
    // The idle state of the controls, on the UI thread.
    std::function<void()> reset_ui;
    // Opens a folder and logs the outcome; open_directory by default.
    std::function<void(const QString &)> open_directory;
    // Cuts or trims one file; per-file processing or the trim by default.
    // Tests slow it down.
    std::function<split::FileOutcome(const WorkItem &, class Job &)> process_file;
    // Where media-writing commands go: run, or shown by a dry run.
    const tools::Runner *runner = &tools::real_runner();
    // Ends the job's running tools at once, for a stop at once; none: the
    // job's tool group is ended.
    std::function<void()> end_running_tools;
    // The whole list when the job runs over a share of it (the command
    // line's --shard): output names (renamed twins) and the trim batch's
    // folder are decided over it, so the shares together write what one job
    // over the whole list writes. None: the job's own list.
    std::function<QStringList()> naming_list;
    // With a plan sink a split job plans instead of cutting: each file's
    // plan (split::plan_single_file), or the message it failed with, goes
    // there, from the workers, and nothing is made or written.
    std::function<void(const split::FilePlan &)> plan_sink;
};

// The job lifecycle: the file lister, the worker pool, completion and stop.
// Its parts: job_engine.cpp (threads, start, list and queue),
// job_workers.cpp (what a worker does with the files it takes),
// file_outcomes.cpp (how each file's end is counted and logged) and
// job_ending.cpp (completion, stop, stop at once).
class JobEngine {
public:
    JobEngine(EventChannel &result_queue, EngineHooks hooks);
    ~JobEngine();
    JobEngine(const JobEngine &) = delete;
    JobEngine &operator=(const JobEngine &) = delete;

    // Starts a job with the reviewed `settings` after the owner's checks:
    // resets the job state, logs
    // `first_lines` (what the checks want said before the job) and starts
    // the file lister. Returns at once; false, starting and logging
    // nothing, while the job before has not ended (a stopped job ends when
    // its runs have).
    bool start(const JobSettings &settings, int max_threads, JobKind kind = JobKind::Split,
               const QStringList &first_lines = {});

    // Drops the queued files, sets the stop flag and reports that the job
    // is stopping. Files being cut end after their current piece; then the
    // job ends with "已停止".
    void stop_processing();

    // A second stop: ends the running tools at once; their files count as
    // stopped and their unfinished pieces go.
    void stop_at_once();

    // For the owner and for tests: the current job (none before the first).
    std::shared_ptr<Job> current_job() const;

    // Waits until every thread the engine started has ended.
    bool wait_for_threads(int timeout_ms);

private:
    void prepare_file_list(const std::shared_ptr<Job> &job);
    void queue_and_start(const std::shared_ptr<Job> &job, const ListedJob &plan);
    void end_listing(const std::shared_ptr<Job> &job);
    void end_quietly(const std::shared_ptr<Job> &job);
    void record_outcome(Job &job, const QString &source, const split::FileOutcome &outcome);
    void record_stopped(Job &job, const QString &source);
    // Counts the whole pieces the file wrote before it failed, and logs
    // why it failed.
    void record_failure(Job &job, const QString &source, const std::exception &failure);
    void post_state(const QString &source, FileState state);
    void start_worker_threads(const std::shared_ptr<Job> &job, int count);
    void process_files(const std::shared_ptr<Job> &job);
    // Runs the files a worker took together (one, or a trim group) and
    // records how each ended; true when they ended the job.
    bool run_items(const std::shared_ptr<Job> &job, const std::vector<WorkItem> &items);
    // Runs a group of files whose segment runs are shared, each on a
    // thread of its own; true when they ended the job.
    bool run_segment_group(const std::shared_ptr<Job> &job, const std::vector<WorkItem> &items);
    // Records how a taken file ended; true when it ended the job.
    bool end_item(const std::shared_ptr<Job> &job, const WorkItem &item, const split::TrimResult &result);
    void on_processing_complete(const std::shared_ptr<Job> &job);
    void clear_queue(const std::shared_ptr<Job> &job);
    void open_output_directory(const std::shared_ptr<Job> &job);
    // `held`: the file's reporter, when it is one of a group; `seat`: its
    // seat among files that share their segment runs.
    split::FileOutcome run_file(const WorkItem &item, Job &job, class ChannelReporter *held = nullptr,
                                const tools::SegmentRunSeat &seat = {});
    // Plans a file for the plan sink instead of cutting it.
    split::FileOutcome plan_file(const WorkItem &item, const split::FileJob &file);
    // The plan sink's line of a file passed over or failed.
    void send_unplanned(const Job &job, const QString &source, const QString &skipped, const QString &error);
    bool is_current(const std::shared_ptr<Job> &job) const;
    // Starts a thread of `job`, its tools in the job's group.
    void start_thread(const std::shared_ptr<Job> &job, const QString &name, std::function<void()> body);

    EventChannel &m_result_queue;
    EngineHooks m_hooks;
    mutable std::mutex m_mutex;
    std::shared_ptr<Job> m_job;
    int m_next_id = 1;
    // Shared, so a waiter keeps a thread alive while start_thread drops
    // the finished ones.
    std::vector<std::shared_ptr<QThread>> m_threads;
};

} // namespace mirdavel::jobs
