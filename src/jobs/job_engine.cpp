#include "jobs/job_engine.h"

#include "common/error.h"
#include "common/os_kind.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "jobs/channel_reporter.h"
#include "jobs/file_lister.h"
#include "jobs/job_report.h"
#include "jobs/job_time.h"
#include "jobs/typed_settings.h"
#include "platform/folder_opener.h"
#include "split/caching_runner.h"
#include "split/chapter_plan.h"
#include "split/file_processor.h"
#include "split/source_facts.h"
#include "split/source_names.h"
#include "split/trim_batch.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "tools/batched_split.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QHash>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

namespace mirdavel::jobs {

namespace {

using namespace std::chrono_literals;

constexpr int OPEN_FOLDER_DELAY_MS = 500;

// The most bytes of sources one group of shared segment runs reads: where
// copying takes longer than starting ffmpeg, sharing gains nothing, and
// the group's files all end with its slowest.
constexpr qint64 MAX_SEGMENT_GROUP_BYTES = 32LL * 1024 * 1024;
} // namespace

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
    std::lock_guard lock(m_mutex);
    return m_job;
}

bool JobEngine::is_current(const std::shared_ptr<Job> &job) const
{
    return current_job() == job;
}

void JobEngine::start_thread(const std::shared_ptr<Job> &job, const QString &name, std::function<void()> body)
{
    // The thread's tools are the job's, for a stop at once to end.
    std::shared_ptr<QThread> thread(QThread::create([job, body = std::move(body)] {
        const platform::ToolGroup::Use tools(job->tool_group);
        body();
    }));
    thread->setObjectName(name);
    std::lock_guard lock(m_mutex);
    std::erase_if(m_threads, [](const std::shared_ptr<QThread> &t) { return t->isFinished(); });
    thread->start();
    m_threads.push_back(std::move(thread));
}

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
        if (m_job && !m_job->completed())
            return false;
        job = std::make_shared<Job>(m_next_id++, kind);
        job->max_threads = max_threads;
        job->m_settings = settings;
        job->runner = std::make_unique<split::CachingRunner>(*m_hooks.runner);
        m_job = job;
    }
    for (const QString &line : first_lines)
        post_log(&m_result_queue, line);
    platform::set_silence_limit(settings.tool_silence_limit);
    start_thread(job, QStringLiteral("FileLister"), [this, job] { prepare_file_list(job); });
    return true;
}

void JobEngine::prepare_file_list(const std::shared_ptr<Job> &job)
{
    try {
        const QStringList files = m_hooks.source_items();
        if (files.isEmpty()) {
            end_quietly(job);
            return;
        }
        m_result_queue.put(Event::job_start(files));
        FileLister lister(m_result_queue, *m_hooks.runner, m_hooks.naming_list,
                          [this, &job](const QString &file, const QString &line) {
                              send_unplanned(*job, file, line, {});
                          });
        const ListedJob listed =
            job->kind == JobKind::TrimOnly ? lister.list_trim_files(*job, files) : lister.list_split_files(*job, files);
        if (listed.outcome == ListedJob::Outcome::Failed) {
            end_quietly(job);
            return;
        }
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
    if (job->stop_requested()) {
        for (const QString &file : files)
            post_state(file, FileState::Stopped);
        return;
    }
    const split::NamePattern &pattern = job->settings().file.name_pattern;
    const bool names_hold_stem = pattern.empty() || pattern.names_stem();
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
    // In normal and precise mode, threads with no file left to begin cut
    // pieces of the files in progress, so even one file keeps them busy.
    // A dry run shows its commands in the order they were planned.
    job->shares_pieces = job->kind == JobKind::Split && !m_hooks.runner->dry()
        && job->settings().file.mode != split::CuttingMode::Fast;
    const int workers =
        job->shares_pieces ? job->max_threads : std::min(job->max_threads, static_cast<int>(files.size()));
    // A trim batch's workers take their files in groups whose copies share
    // runs, a group per worker at least.
    if (job->kind == JobKind::TrimOnly && !m_hooks.process_file) {
        const auto count = static_cast<std::size_t>(files.size());
        const auto threads = static_cast<std::size_t>(std::max(workers, 1));
        job->files_per_take = std::clamp<std::size_t>((count + threads - 1) / threads, 1, tools::MAX_CUTS_PER_RUN);
    }
    // Fast mode's fixed seconds over short files: several files share a
    // segment run, as many per take as spread them over the workers.
    const split::FileSettings &file_settings = job->settings().file;
    job->groups_segment_runs = job->kind == JobKind::Split && !m_hooks.process_file && !m_hooks.plan_sink
        && file_settings.mode == split::CuttingMode::Fast
        && file_settings.split.method == split::SplitMethod::FixedSeconds;
    if (job->groups_segment_runs) {
        const auto count = static_cast<std::size_t>(files.size());
        const auto threads = static_cast<std::size_t>(std::max(workers, 1));
        job->files_per_take =
            std::clamp<std::size_t>((count + threads - 1) / threads, 1, tools::MAX_SEGMENT_SETS_PER_RUN);
    }
    m_result_queue.put(Event::status(QCoreApplication::translate("Jobs", "正在处理 %1 个文件").arg(files.size())));
    if (job->kind == JobKind::Split)
        post_log(&m_result_queue, QCoreApplication::translate("Jobs", "启动 %1 个工作线程").arg(workers));
    job->m_listing_done = true;
    start_worker_threads(job, workers);
}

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
    for (int n = 1; n <= count; ++n)
        start_thread(job, QStringLiteral("Worker-%1").arg(n), [this, job] { process_files(job); });
}

split::FileOutcome JobEngine::run_file(const WorkItem &item, Job &job, ChannelReporter *held,
                                       const tools::SegmentRunSeat &seat)
{
    if (m_hooks.process_file)
        return m_hooks.process_file(item, job);
    ChannelReporter own(m_result_queue, &job.progress, item.path);
    ChannelReporter &reporter = held ? *held : own;
    split::FileJob file = file_job([&job] { return job.settings(); }, &reporter,
                                   job.stop_token(), *job.runner);
    file.segment_seat = seat;
    if (job.kind == JobKind::TrimOnly)
        return split::trim_single_file(item.path, item.stem, job.trim_dir, file);
    // A dry run divides the pieces into runs as the job would, and shows
    // them in their order.
    file.threads = job.max_threads;
    if (m_hooks.plan_sink)
        return plan_file(item, file);
    if (job.shares_pieces) {
        file.run_pieces = [&job](std::int64_t count, const StopToken &stop,
                                 const split::PieceCut &cut) { job.piece_pool.run(count, stop, cut); };
    }
    return split::process_single_file(item.path, item.listed, file, item.stem);
}

void JobEngine::send_unplanned(const Job &job, const QString &source, const QString &skipped,
                               const QString &error)
{
    if (!m_hooks.plan_sink)
        return;
    split::FilePlan plan;
    plan.source = source;
    plan.method = job.settings().file.split.method;
    plan.mode = job.settings().file.mode;
    plan.skipped = skipped;
    plan.error = error;
    m_hooks.plan_sink(plan);
}

split::FileOutcome JobEngine::plan_file(const WorkItem &item, const split::FileJob &file)
{
    const split::FilePlan plan = split::plan_single_file(item.path, item.listed, file, item.stem);
    split::FileOutcome outcome;
    // A stop came during its silence scan.
    if (plan.source.isEmpty()) {
        outcome.status = split::FileOutcome::Status::Stopped;
        return outcome;
    }
    m_hooks.plan_sink(plan);
    outcome.status = plan.skipped.isEmpty() ? split::FileOutcome::Status::Done : split::FileOutcome::Status::Skipped;
    outcome.planned = static_cast<std::int64_t>(plan.pieces.size());
    return outcome;
}

void JobEngine::record_outcome(Job &job, const QString &source, const split::FileOutcome &outcome)
{
    const QString name = file_name_of(source);
    if (!outcome.out_dir.isEmpty())
        job.add_output_dir(outcome.out_dir);
    if (outcome.kept_earlier_set)
        job.count_kept_set();
    switch (outcome.status) {
    case split::FileOutcome::Status::Done:
        post_state(source, FileState::Done);
        job.count(FileState::Done, outcome.pieces);
        // A trimmed file has logged its own "[OK]" line.
        if (job.kind == JobKind::Split)
            post_log(&m_result_queue, LogKind::FileDone, source, QCoreApplication::translate("Jobs", "成功处理: %1").arg(name));
        break;
    case split::FileOutcome::Status::Skipped:
        post_state(source, FileState::Skipped);
        job.count(FileState::Skipped, outcome.pieces);
        break;
    case split::FileOutcome::Status::Stopped:
        post_state(source, FileState::Stopped);
        job.count(FileState::Stopped, outcome.pieces);
        post_log(&m_result_queue, LogKind::FileStopped, source,
                 outcome.planned > 0
                     ? QCoreApplication::translate("Jobs", "已停止 [%1]: 已写入 %2 个片段（共 %3 段）")
                           .arg(name, QString::number(outcome.pieces), QString::number(outcome.planned))
                     : QCoreApplication::translate("Jobs", "已停止 [%1]: 已写入 %2 个片段").arg(name, QString::number(outcome.pieces)));
        break;
    }
}

void JobEngine::record_stopped(Job &job, const QString &source)
{
    split::FileOutcome stopped;
    stopped.status = split::FileOutcome::Status::Stopped;
    record_outcome(job, source, stopped);
}

void JobEngine::record_failure(Job &job, const QString &source, const std::exception &failure)
{
    const QString message = error_message(failure);
    const std::int64_t kept = split::kept_pieces(failure);
    post_state(source, FileState::Failed);
    job.count(FileState::Failed, kept);
    if (job.kind == JobKind::TrimOnly) {
        post_log(&m_result_queue, LogKind::FileFailed, source, split::trim_failure_line(source, message));
        return;
    }
    post_log(&m_result_queue, LogKind::FileFailed, source,
             QCoreApplication::translate("Jobs", "处理失败 [%1]: %2").arg(file_name_of(source), message));
    send_unplanned(job, source, {}, message);
    if (failed_on_long_command(failure))
        post_log(&m_result_queue, LogKind::Hint, source, long_command_hint());
}

void JobEngine::post_state(const QString &source, FileState state)
{
    m_result_queue.put(Event::file_state(source, state));
}

bool JobEngine::run_items(const std::shared_ptr<Job> &job, const std::vector<WorkItem> &items)
{
    if (items.size() == 1) {
        split::TrimResult result;
        try {
            result.outcome = run_file(items.front(), *job);
        } catch (...) {
            result.failure = std::current_exception();
        }
        return end_item(job, items.front(), result);
    }
    if (job->kind == JobKind::Split)
        return run_segment_group(job, items);
    // Trims taken together share their runs.
    std::vector<std::unique_ptr<ChannelReporter>> reporters;
    std::vector<split::TrimFile> files;
    for (const WorkItem &item : items) {
        reporters.push_back(std::make_unique<ChannelReporter>(m_result_queue, &job->progress, item.path));
        reporters.back()->hold_logs();
        files.push_back({item.path, item.stem,
                         file_job([job] { return job->settings(); }, reporters.back().get(), job->stop_token(),
                                  *job->runner)});
    }
    bool job_ended = false;
    split::trim_files(files, job->trim_dir, [&](std::size_t file, const split::TrimResult &result) {
        reporters[file]->release_logs();
        job_ended = end_item(job, items[file], result) || job_ended;
    });
    return job_ended;
}

bool JobEngine::run_segment_group(const std::shared_ptr<Job> &job, const std::vector<WorkItem> &items)
{
    const auto group = std::make_shared<tools::SegmentRunGroup>(items.size(), tools::DEFAULT_MAX_CHARS);
    std::vector<std::unique_ptr<ChannelReporter>> reporters;
    for (const WorkItem &item : items) {
        reporters.push_back(std::make_unique<ChannelReporter>(m_result_queue, &job->progress, item.path));
        reporters.back()->hold_logs();
    }
    std::vector<split::TrimResult> results(items.size());
    // Each file is processed as it would be alone, on a thread of its own
    // that waits in the group for the others' runs.
    const auto member = [&](std::size_t k) {
        const platform::ToolGroup::Use tools(job->tool_group);
        const tools::SegmentRunSeat seat(group, k);
        if (job->stop_requested()) {
            results[k].begun = false;
        } else {
            try {
                results[k].outcome = run_file(items[k], *job, reporters[k].get(), seat);
            } catch (...) {
                results[k].failure = std::current_exception();
            }
        }
        seat.leave();
    };
    std::vector<std::thread> others;
    for (std::size_t k = 1; k < items.size(); ++k)
        others.emplace_back(member, k);
    member(0);
    for (std::thread &other : others)
        other.join();
    bool job_ended = false;
    for (std::size_t k = 0; k < items.size(); ++k) {
        reporters[k]->release_logs();
        job_ended = end_item(job, items[k], results[k]) || job_ended;
    }
    return job_ended;
}

bool JobEngine::joins_segment_group(const Job &job, const WorkItem &item, qint64 &bytes, bool first) const
{
    if (!split::shares_segment_run(job.settings().file, split::source_name(item.path).extension))
        return false;
    const qint64 size = QFileInfo(item.path).size();
    if (!first && bytes + size > MAX_SEGMENT_GROUP_BYTES)
        return false;
    bytes += size;
    return true;
}

bool JobEngine::end_item(const std::shared_ptr<Job> &job, const WorkItem &item, const split::TrimResult &result)
{
    if (!result.begun) {
        // Taken, but a stop came before it began: dropped, as if still queued.
        job->count_dropped();
        post_state(item.path, FileState::Stopped);
    } else {
        bool whole = true;
        try {
            if (result.failure)
                std::rethrow_exception(result.failure);
            whole = result.outcome.status != split::FileOutcome::Status::Stopped;
            record_outcome(*job, item.path, result.outcome);
        } catch (const EndedByStop &) {
            // The stop ended its run; any other failure, even one that
            // comes during a stop, is the file's own and keeps its text.
            whole = false;
            record_stopped(*job, item.path);
        } catch (const std::exception &e) {
            record_failure(*job, item.path, e);
        }
        {
            const auto in_order = job->progress.posting();
            post_progress(m_result_queue, item.path, job->progress.end_file(item.path, whole));
        }
        // A trimmed file is one step of its batch, whatever became of it.
        if (job->kind == JobKind::TrimOnly)
            job->progress.step();
        job->count_ended();
    }
    if (job->work_queue.task_done() == 0) {
        on_processing_complete(job);
        return true;
    }
    return false;
}

void JobEngine::process_files(const std::shared_ptr<Job> &job)
{
    while (!job->stop_requested() && !job->completed()) {
        // Every file is queued before the workers start.
        std::vector<WorkItem> items;
        // A file that cannot join the group taken runs after it, alone.
        std::optional<WorkItem> after;
        qint64 bytes = 0;
        while (items.size() < job->files_per_take) {
            std::optional<WorkItem> item = job->work_queue.get_nowait();
            if (!item)
                break;
            if (job->groups_segment_runs && !joins_segment_group(*job, *item, bytes, items.empty())) {
                if (items.empty())
                    items.push_back(std::move(*item));
                else
                    after = std::move(item);
                break;
            }
            items.push_back(std::move(*item));
        }
        if (items.empty()) {
            // Nothing left to begin: help the files in progress until the
            // job ends or stops.
            while (job->piece_pool.help_one()) {
            }
            return;
        }
        for (const WorkItem &item : items)
            post_state(item.path, FileState::Working);
        if (run_items(job, items))
            return;
        if (after) {
            // Taken, but a stop came first: dropped, as if still queued.
            if (job->stop_requested()) {
                split::TrimResult dropped;
                dropped.begun = false;
                if (end_item(job, *after, dropped))
                    return;
                continue;
            }
            post_state(after->path, FileState::Working);
            if (run_items(job, {*after}))
                return;
        }
    }
}

void JobEngine::on_processing_complete(const std::shared_ptr<Job> &job)
{
    if (!job->mark_completed())
        return;
    job->work_queue.close();
    job->piece_pool.close();
    const QStringList output_dirs = job->output_dirs();
    post_log(&m_result_queue, LogKind::Summary, {}, summary_line(*job, output_dirs));
    // A stopped job did not finish: no "处理完成", no full bar, no folder.
    if (job->stop_requested()) {
        m_result_queue.put(Event::status(QCoreApplication::translate("Jobs", "已停止")));
        m_hooks.post_to_ui(0, m_hooks.reset_ui);
        return;
    }
    m_result_queue.put(Event::status(QCoreApplication::translate("Jobs", "处理完成")));
    m_result_queue.put(Event::progress(100.0));
    m_hooks.post_to_ui(0, m_hooks.reset_ui);
    if (job->settings().file.open_folder && !output_dirs.isEmpty())
        m_hooks.post_to_ui(OPEN_FOLDER_DELAY_MS, [this, job] { open_output_directory(job); });
}

void JobEngine::open_output_directory(const std::shared_ptr<Job> &job)
{
    const QString folder = job->output_dirs().value(0);
    if (folder.isEmpty()) {
        post_log(&m_result_queue, LogKind::Problem, {}, QCoreApplication::translate("Jobs", "打开文件夹失败: 没有输出文件夹"));
        return;
    }
    if (m_hooks.open_directory) {
        m_hooks.open_directory(folder);
        return;
    }
    ChannelReporter reporter(m_result_queue);
    platform::open_directory(folder, &reporter);
}

void JobEngine::stop_processing()
{
    const std::shared_ptr<Job> job = current_job();
    if (!job || job->completed() || job->stop_requested())
        return;
    clear_queue(job);
}

void JobEngine::clear_queue(const std::shared_ptr<Job> &job)
{
    // The queue is emptied before the flag is set: a file that is busy now
    // always ends in the completion, which then says "已停止".
    bool nothing_left = false;
    {
        std::lock_guard listing(job->m_listing_lock);
        while (const std::optional<WorkItem> item = job->work_queue.get_nowait()) {
            job->work_queue.task_done();
            job->count_dropped();
            post_state(item->path, FileState::Stopped);
        }
        job->request_stop();
        nothing_left = job->m_listing_done && job->work_queue.unfinished() == 0;
    }
    job->work_queue.close();
    job->piece_pool.close();
    post_log(&m_result_queue, LogKind::Stop, {}, QCoreApplication::translate("Jobs", "用户主动停止处理"));
    if (nothing_left) {
        on_processing_complete(job);
        return;
    }
    m_result_queue.put(Event::status(stopping_status()));
}

void JobEngine::stop_at_once()
{
    const std::shared_ptr<Job> job = current_job();
    if (!job || job->completed())
        return;
    if (!job->stop_requested())
        clear_queue(job);
    if (job->completed() || !job->request_stop_at_once())
        return;
    post_log(&m_result_queue, LogKind::Stop, {}, QCoreApplication::translate("Jobs", "立即停止：结束运行中的 ffmpeg"));
    if (m_hooks.end_running_tools)
        m_hooks.end_running_tools();
    else
        job->tool_group.end_now();
}

} // namespace mirdavel::jobs
