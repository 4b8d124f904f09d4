#pragma once

#include "jobs/event_channel.h"
#include "jobs/job_progress.h"
#include "jobs/params.h"
#include "jobs/work_queue.h"
#include "split/split_settings.h"
#include "tools/runner.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QThread;

namespace mirdavel::jobs {

// What the engine needs of its owner (the window, or a headless front
// end). Everything named "ui" runs on the owner's UI thread.
struct EngineHooks {
    std::function<ParamSnapshot()> read_params;
    std::function<QStringList()> source_items;
    // Runs work on the UI thread after `delay_ms`, in posting order; never waits.
    std::function<void(int delay_ms, std::function<void()>)> post_to_ui;
    // The idle state of the controls, on the UI thread.
    std::function<void()> reset_ui;
    // Opens a folder and logs the outcome; open_directory by default.
    std::function<void(const QString &)> open_directory;
    // Splits one file; per-file processing by default. Tests slow it down.
    std::function<QString(const WorkItem &, class Job &)> process_file;
    // Where media-writing commands go: run, or shown by a dry run.
    const tools::Runner *runner = &tools::real_runner();
};

// One run over the source list. Its workers take only its own items, so a
// stopped job's busy workers never touch the next job.
class Job {
public:
    explicit Job(int id) : id(id) {}

    const int id;
    WorkQueue work_queue;
    std::atomic<bool> stop_event = false;
    JobProgress progress;
    int max_threads = 4;
    // Files that ended, and those of them that failed.
    std::atomic<int> files_done = 0;
    std::atomic<int> files_failed = 0;

    // Guards the completion flag and the output folders; held only while
    // they are read or changed.
    mutable std::mutex state_lock;
    bool processing_completed = false;
    QStringList output_dirs; // in the order the files reported them
    // Held while the lister queues the items and starts the workers, so a
    // stop is seen either before that or after all of it.
    std::mutex listing_lock;
};

// The job lifecycle: the file lister, the worker pool, completion and stop.
class JobEngine {
public:
    JobEngine(EventChannel &result_queue, EngineHooks hooks);
    ~JobEngine();
    JobEngine(const JobEngine &) = delete;
    JobEngine &operator=(const JobEngine &) = delete;

    // Starts a job after the owner's checks: resets the job state and starts
    // the file lister. Returns at once.
    void start(int max_threads);

    // Drops the queued files, sets the stop flag and reports the stop. Files
    // being cut end after their current piece.
    void stop_processing();

    // The number of pieces one file is expected to give.
    static std::int64_t estimate_chunks_count(std::optional<double> duration,
                                              split::SplitMethod method, bool keep_last,
                                              const ParamSnapshot &params);

    // For the owner and for tests: the current job (none before the first).
    std::shared_ptr<Job> current_job() const;

    // Waits until every thread the engine started has ended.
    bool wait_for_threads(int timeout_ms);

private:
    struct Probe {
        std::optional<double> duration;
        QString failure;
    };
    std::vector<Probe> probe_durations(const QStringList &files, const std::shared_ptr<Job> &job);
    void prepare_file_list(const std::shared_ptr<Job> &job);
    void start_worker_threads(const std::shared_ptr<Job> &job, int count);
    void process_files(const std::shared_ptr<Job> &job);
    void on_processing_complete(const std::shared_ptr<Job> &job);
    void clear_queue(const std::shared_ptr<Job> &job);
    void open_output_directory(const std::shared_ptr<Job> &job);
    QString run_file(const WorkItem &item, Job &job);
    bool is_current(const std::shared_ptr<Job> &job) const;
    void start_thread(const QString &name, std::function<void()> body);

    EventChannel &m_result_queue;
    EngineHooks m_hooks;
    mutable std::mutex m_mutex;
    std::shared_ptr<Job> m_job;
    int m_next_id = 1;
    std::vector<std::unique_ptr<QThread>> m_threads;
};

} // namespace mirdavel::jobs
