/*
 * Starts a job and carries it as far as its workers. The start makes the job current and hands it
 * to a lister thread, which asks the owner for the files, has them planned, fills the work queue
 * and starts the workers. The listing lock and `m_listing_done` settle who completes a job that
 * has no file in hand: the lister, or a stop that comes after it. Threads share ownership of the
 * job but hold the engine by a plain pointer, so the destructor must wait for them.
 */
#include "jobs/job_engine.h"
#include "jobs/run_sharing.h"

#include "jobs/file_lister.h"
#include "jobs/job_report.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "split/source_names.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <chrono>

// The job's life up to its workers: the engine's threads, the start, the
// file list and its queue.
namespace mirdavel::jobs {

JobEngine::JobEngine(EventChannel &result_queue, EngineHooks hooks)
    : m_result_queue(result_queue), m_hooks(std::move(hooks))
{
}

JobEngine::~JobEngine()
{
    // Busy files end after their current piece. A job stopped by the flag
    // alone may never complete (its queued files are never taken), and only
    // the completion closes its queue and pool: close them here, so that no
    // worker can be left waiting in either.
    if (const std::shared_ptr<Job> job = current_job()) {
        job->request_stop();
        job->work_queue.close();
        job->piece_pool.close();
    }
    wait_for_threads(-1);
}

std::shared_ptr<Job> JobEngine::current_job() const
{
    // The pointer is copied under the lock, so the caller's job stays alive even if a new start
    // replaces it meanwhile.
    std::lock_guard lock(m_mutex);
    return m_job;
}

bool JobEngine::is_current(const std::shared_ptr<Job> &job) const
{
    return current_job() == job;
}

// Takes `m_mutex`, which is not recursive, so no caller may hold it; start() leaves its locked
// block first.
void JobEngine::start_thread(const std::shared_ptr<Job> &job, const QString &name, std::function<void()> body)
{
    // The thread's tools are the job's, for a stop at once to end.
    std::shared_ptr<QThread> thread(QThread::create([job, body = std::move(body)] {
        // Created inside the body so that it takes effect on the new thread and lasts until `body`
        // returns.
        const platform::ToolGroup::Use tools(job->tool_group);
        body();
    }));
    // QThread passes its object name to the system thread on starting, so the name has to be set
    // before that.
    thread->setObjectName(name);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_threads, [](const std::shared_ptr<QThread> &t) { return t->isFinished(); });
    thread->start();
    m_threads.push_back(std::move(thread));
}

// Waits for one unfinished thread at a time and then looks again, because the lister may have
// added workers meanwhile. The wait itself is outside the lock, or start_thread would block. An
// engine thread must not call this: it would never find itself finished.
bool JobEngine::wait_for_threads(int timeout_ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (true) {
        std::shared_ptr<QThread> running;
        {
            std::lock_guard lock(m_mutex);
            for (const auto &thread : m_threads) {
                if (!thread->isFinished()) {
                    running = thread;
                    break;
                }
            }
        }
        if (!running)
            return true;
        if (timeout_ms < 0) {
            running->wait();
        } else {
            // All the waits share one deadline: with 1000 ms given and 700 spent on the first
            // thread, the next gets about 300. A timeout of 0 only asks whether every thread has
            // finished.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !running->wait(static_cast<unsigned long>(left.count())))
                return false;
        }
    }
}

bool JobEngine::start(const JobSettings &settings, int max_threads, JobKind kind,
                      const QStringList &first_lines)
{
    std::shared_ptr<Job> job;
    {
        std::lock_guard lock(m_mutex);
        // The check and the replacement of `m_job` happen under one lock, so two starts cannot
        // both pass. A stopped job still blocks a new one until it is completed.
        if (m_job && !m_job->completed())
            return false;
        job = std::make_shared<Job>(m_next_id++, kind);
        job->max_threads = max_threads;
        // Set directly, as no other thread knows the job yet. update_settings would not do here:
        // it keeps the old output folder, which is still empty.
        job->m_settings = settings;
        job->outputs = std::make_unique<outputs::OutputFolders>(
            m_hooks.runner->dry() ? outputs::OutputFolders::Writes::Dry : outputs::OutputFolders::Writes::Real,
            split::stems_named_in);
        job->runner = std::make_unique<tools::JobRunner>(*m_hooks.runner, *job->outputs);
        // Published last, so current_job never hands out a job that is half set up.
        m_job = job;
    }
    // Logged once the job is accepted but before the lister runs, so these lines come ahead of the
    // lister's own.
    for (const QString &line : first_lines)
        post_log(&m_result_queue, line);
    platform::set_silence_limit(settings.tool_silence_limit);
    start_thread(job, QStringLiteral("FileLister"), [this, job] { prepare_file_list(job); });
    return true;
}

void JobEngine::prepare_file_list(const std::shared_ptr<Job> &job)
{
    // An exception leaving a thread's body would end the program, so a failure is logged here and
    // the job ended quietly.
    try {
        const QStringList files = m_hooks.source_items();
        if (files.isEmpty()) {
            end_quietly(job);
            return;
        }
        m_result_queue.put(Event::job_start(files));
        FileLister lister(m_result_queue, m_hooks.naming_list,
                          [this, &job](const QString &file, const QString &line) {
                              send_unplanned(*job, file, line, {});
                          });
        const ListedJob listed =
            job->kind == JobKind::TrimOnly ? lister.list_trim_files(*job, files) : lister.list_split_files(*job, files);
        if (listed.outcome == ListedJob::Outcome::Failed) {
            end_quietly(job);
            return;
        }
        // With any other outcome nothing is queued, and end_listing completes the job with its
        // summary.
        if (listed.outcome == ListedJob::Outcome::Queue)
            queue_and_start(job, listed);
    } catch (const std::exception &e) {
        post_log(&m_result_queue, LogKind::Problem, {},
                 QCoreApplication::translate("Jobs", "文件列表准备失败: %1").arg(error_message(e)));
        end_quietly(job);
        return;
    }
    end_listing(job);
}

void JobEngine::queue_and_start(const std::shared_ptr<Job> &job, const ListedJob &plan)
{
    const QStringList &files = plan.files;
    const std::vector<split::ListedSource> &listed = plan.listed;
    const QStringList &stems = plan.stems;
    std::lock_guard listing(job->m_listing_lock);
    // The stop came before anything was queued, so there is nothing to take back; end_listing then
    // completes the job.
    if (job->stop_requested()) {
        for (const QString &file : files)
            post_state(file, FileState::Stopped);
        return;
    }
    const split::NamePattern &pattern = job->settings().file.name_pattern;
    const bool names_hold_stem = pattern.empty() || pattern.names_stem();
    // `files`, `listed` and `stems` are parallel: the same index means the same file in all three.
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString base = split::source_name(files[i]).base;
        if (!stems[i].isEmpty() && stems[i] != base) {
            post_log(&m_result_queue, LogKind::Note, files[i],
                     names_hold_stem ? split::renamed_twin_line(file_name_of(files[i]), stems[i])
                                     : split::marked_twin_line(file_name_of(files[i]),
                                                               split::twin_mark_of(stems[i], split::own_stem(files[i]))));
        }
        job->work_queue.put({files[i], listed[static_cast<std::size_t>(i)], stems[i]});
    }
    // Reported before the workers start: a job whose files end at once
    // must not leave "正在处理" in the title after "处理完成".
    const RunSharing sharing = decide_run_sharing({job->kind, job->settings().file,
                                                   static_cast<std::size_t>(files.size()), job->max_threads,
                                                   m_hooks.runner->dry(), bool(m_hooks.process_file),
                                                   bool(m_hooks.plan_sink)});
    // These are plain members that workers may read without a lock, so they must be set before the
    // first worker starts.
    job->shares_pieces = sharing.shares_pieces;
    job->files_per_take = sharing.files_per_take;
    job->groups_segment_runs = sharing.groups_segment_runs;
    const int workers = sharing.workers;
    m_result_queue.put(Event::status(QCoreApplication::translate("Jobs", "正在处理 %1 个文件").arg(files.size())));
    if (job->kind == JobKind::Split)
        post_log(&m_result_queue, QCoreApplication::translate("Jobs", "启动 %1 个工作线程").arg(workers));
    // Set under the listing lock together with the filled queue, so a stop waiting for that lock
    // can judge by unfinished() alone whether to complete the job.
    job->m_listing_done = true;
    // This takes `m_mutex` while the listing lock is held. Code holding `m_mutex` must therefore
    // not ask for the listing lock, or the two could deadlock.
    start_worker_threads(job, workers);
}

// Runs after the workers may have started. If they have already ended every file, unfinished() is
// 0 but the job is normally completed too; should a worker or a stop get there at the same moment,
// mark_completed lets one through.
void JobEngine::end_listing(const std::shared_ptr<Job> &job)
{
    bool nothing_left = false;
    {
        std::lock_guard listing(job->m_listing_lock);
        job->m_listing_done = true;
        nothing_left = job->work_queue.unfinished() == 0;
    }
    // A job stopped while listing, or whose every file was passed over,
    // ends here: it has no file to end it.
    if (nothing_left && !job->completed())
        on_processing_complete(job);
}

// Ends a job that never got going, with no summary and no status, only the controls reset. Marking
// it completed is what lets start() accept the next job.
void JobEngine::end_quietly(const std::shared_ptr<Job> &job)
{
    job->mark_completed();
    {
        std::lock_guard listing(job->m_listing_lock);
        job->m_listing_done = true;
    }
    job->work_queue.close();
    job->piece_pool.close();
    m_hooks.post_to_ui(0, m_hooks.reset_ui);
}

void JobEngine::start_worker_threads(const std::shared_ptr<Job> &job, int count)
{
    // Each thread's body captures the job by value, so the job lives until its last worker is
    // gone.
    for (int n = 1; n <= count; ++n)
        start_thread(job, QStringLiteral("Worker-%1").arg(n), [this, job] { process_files(job); });
}

} // namespace mirdavel::jobs
