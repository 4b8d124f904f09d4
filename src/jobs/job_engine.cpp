#include "jobs/job_engine.h"

#include "common/error.h"
#include "common/os_kind.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "jobs/channel_reporter.h"
#include "jobs/estimate.h"
#include "jobs/job_report.h"
#include "jobs/job_time.h"
#include "jobs/typed_settings.h"
#include "platform/folder_opener.h"
#include "split/chapter_plan.h"
#include "split/file_processor.h"
#include "split/source_names.h"
#include "split/trim_batch.h"
#include "platform/paths.h"
#include "platform/tool_registry.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>

#include <chrono>
#include <cmath>
#include <limits>

namespace mirdavel::jobs {

namespace {

using namespace std::chrono_literals;

constexpr int OPEN_FOLDER_DELAY_MS = 500;
} // namespace

JobEngine::JobEngine(EventChannel &result_queue, EngineHooks hooks)
    : m_result_queue(result_queue), m_hooks(std::move(hooks))
{
}

JobEngine::~JobEngine()
{
    if (const std::shared_ptr<Job> job = current_job())
        job->request_stop();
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

void JobEngine::start_thread(const QString &name, std::function<void()> body)
{
    std::shared_ptr<QThread> thread(QThread::create(std::move(body)));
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
        m_job = job;
    }
    for (const QString &line : first_lines)
        post_log(&m_result_queue, line);
    // A stop at once of the job before refused new tool starts.
    platform::allow_tool_starts();
    start_thread(QStringLiteral("FileLister"), [this, job] { prepare_file_list(job); });
    return true;
}

std::vector<JobEngine::Probe> JobEngine::probe_durations(const QStringList &files,
                                                        const std::shared_ptr<Job> &job,
                                                        bool with_chapters,
                                                        const std::function<bool(const QString &)> &wanted)
{
    // The probes are independent runs of ffprobe: they share the job's
    // threads, and their results keep the list's order.
    std::vector<Probe> probes(static_cast<std::size_t>(files.size()));
    std::atomic<qsizetype> next = 0;
    const auto probe_next = [&] {
        for (qsizetype i = next++; i < files.size() && !job->stop_requested(); i = next++) {
            if (!wanted(files[i]))
                continue;
            Probe &probe = probes[static_cast<std::size_t>(i)];
            // One run tells the duration and the streams; the file keeps
            // both, so its processing probes it no more.
            probe.listed.stamp = split::file_stamp(files[i]);
            const tools::MediaFacts facts = tools::probe_media(files[i], with_chapters);
            probe.listed.duration = facts.duration;
            probe.listed.has_video = facts.has_video;
            probe.listed.side_tracks = facts.side_tracks;
            probe.listed.chapters = facts.chapters;
            probe.failure = facts.duration_failure;
        }
    };
    const int helpers = std::min<int>(job->max_threads, static_cast<int>(files.size())) - 1;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int n = 0; n < helpers; ++n) {
        threads.emplace_back(QThread::create(probe_next));
        threads.back()->setObjectName(QStringLiteral("FileLister-%1").arg(n + 2));
        threads.back()->start();
    }
    probe_next();
    for (const auto &thread : threads)
        thread->wait();
    return probes;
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
        if (job->kind == JobKind::TrimOnly)
            list_trim_files(job, files);
        else
            list_split_files(job, files);
    } catch (const std::exception &e) {
        post_log(&m_result_queue, QCoreApplication::translate("Jobs", "文件列表准备失败: %1").arg(error_message(e)));
        end_quietly(job);
        return;
    }
    end_listing(job);
}

namespace {

// Windows and macOS file systems ignore letter case.
Qt::CaseSensitivity file_name_case(OsKind os)
{
    return os == OsKind::Other ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

bool lies_in_own_output(const QString &file, const std::function<QString(const QString &)> &output_dir,
                        OsKind os = current_os())
{
    return platform::parent_folder(file).compare(output_dir(file), file_name_case(os)) == 0;
}

} // namespace

QStringList JobEngine::naming_files(const QStringList &files,
                                    const std::function<QString(const QString &)> &output_dir) const
{
    if (!m_hooks.naming_list)
        return files;
    QStringList naming;
    for (const QString &file : m_hooks.naming_list()) {
        if (!lies_in_own_output(file, output_dir))
            naming << file;
    }
    return naming;
}

QStringList JobEngine::stems_of(const QStringList &files, const QStringList &naming,
                                const QStringList &folders, bool renamed_only)
{
    const std::vector<split::StemChoice> choices = split::distinct_stems(naming, folders);
    QHash<QString, QString> stem_of;
    for (qsizetype i = 0; i < naming.size(); ++i) {
        const split::StemChoice &choice = choices[static_cast<std::size_t>(i)];
        stem_of.insert(naming[i], !renamed_only || choice.renamed ? choice.stem : QString());
    }
    QStringList stems;
    for (const QString &file : files)
        stems << stem_of.value(file);
    return stems;
}

QStringList JobEngine::without_own_outputs(const std::shared_ptr<Job> &job, const QStringList &files,
                                           const std::function<QString(const QString &)> &output_dir)
{
    QStringList kept;
    for (const QString &file : files) {
        if (!lies_in_own_output(file, output_dir)) {
            kept << file;
            continue;
        }
        // Its own pieces would be written beside it, perhaps over it.
        post_log(&m_result_queue,
                 QCoreApplication::translate("Jobs", "[跳过] %1: 位于本任务的输出文件夹中，不作为源文件").arg(file_name_of(file)));
        post_state(file, FileState::Skipped);
        job->count(FileState::Skipped);
        job->count_ended();
    }
    return kept;
}

void JobEngine::list_split_files(const std::shared_ptr<Job> &job, const QStringList &all_files)
{
    const split::FileSettings settings = job->settings().file;
    job->out_folder = settings.out_folder;
    const auto output_dir = [&job](const QString &file) {
        return split::split_output_folder(job->out_folder, file);
    };
    const QStringList files = without_own_outputs(job, all_files, output_dir);
    if (files.isEmpty())
        return;
    const std::vector<Probe> probes =
        probe_durations(files, job, settings.split.method == split::SplitMethod::Chapters,
                        [&settings](const QString &file) {
                            return split::needs_duration(settings, split::source_name(file).extension);
                        });
    // A stop while listing: nothing is queued and no worker starts.
    if (job->stop_requested()) {
        for (const QString &file : files)
            post_state(file, FileState::Stopped);
        return;
    }
    std::int64_t estimate = 0;
    std::vector<split::ListedSource> listed;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const Probe &probe = probes[static_cast<std::size_t>(i)];
        if (!probe.failure.isEmpty()) {
            post_log(&m_result_queue, QCoreApplication::translate("Jobs", "[时长探测失败，将以未知时长处理] %1: %2")
                                          .arg(file_name_of(files[i]), probe.failure));
        }
        estimate += estimate_pieces(settings, probe.listed);
        listed.push_back(probe.listed);
    }

    const std::int64_t total =
        std::max<std::int64_t>(1, estimate > 0 ? estimate : static_cast<std::int64_t>(files.size()));
    job->progress.set_total(total);
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "预估总片段数: %1（极速模式下为近似值）").arg(total));
    QStringList sample;
    for (const QString &file : files.mid(0, 5))
        sample << file_name_of(file);
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "将处理 %1 个文件；示例: %2")
                                  .arg(files.size())
                                  .arg(sample.join(QStringLiteral(", "))));

    const QStringList naming = naming_files(files, output_dir);
    QStringList folders;
    for (const QString &file : naming)
        folders << split::output_base_folder(job->out_folder, file);
    queue_and_start(job, files, listed, stems_of(files, naming, folders, true));
}

void JobEngine::list_trim_files(const std::shared_ptr<Job> &job, const QStringList &all_files)
{
    const split::FileSettings settings = job->settings().file;
    post_log(&m_result_queue, split::trim_batch_line(settings.head, settings.tail));
    job->out_folder = settings.out_folder;
    const QStringList whole = m_hooks.naming_list ? m_hooks.naming_list() : all_files;
    job->trim_dir = split::trim_output_folder(settings.out_folder, whole.value(0, all_files.first()));
    const auto output_dir = [&job](const QString &) { return job->trim_dir; };
    const QStringList files = without_own_outputs(job, all_files, output_dir);
    if (files.isEmpty())
        return;
    try {
        m_hooks.runner->make_dirs(job->trim_dir);
    } catch (const std::exception &e) {
        post_log(&m_result_queue, QCoreApplication::translate("Jobs", "[仅裁剪] 无法创建输出文件夹: %1").arg(error_message(e)));
        for (const QString &file : files)
            post_state(file, FileState::Failed);
        job->count(FileState::Failed, 0, static_cast<int>(files.size()));
        end_quietly(job);
        return;
    }
    job->add_output_dir(job->trim_dir);
    job->progress.set_total(files.size());
    // One folder serves the whole batch: sources with the same base name
    // would overwrite each other's output.
    const QStringList naming = naming_files(files, output_dir);
    queue_and_start(job, files, std::vector<split::ListedSource>(static_cast<std::size_t>(files.size())),
                    stems_of(files, naming, QStringList(naming.size(), job->trim_dir), false));
}

void JobEngine::queue_and_start(const std::shared_ptr<Job> &job, const QStringList &files,
                                const std::vector<split::ListedSource> &listed,
                                const QStringList &stems)
{
    std::lock_guard listing(job->m_listing_lock);
    if (job->stop_requested()) {
        for (const QString &file : files)
            post_state(file, FileState::Stopped);
        return;
    }
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString base = split::source_name(files[i]).base;
        if (!stems[i].isEmpty() && stems[i] != base)
            post_log(&m_result_queue, split::renamed_twin_line(file_name_of(files[i]), stems[i]));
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
        start_thread(QStringLiteral("Worker-%1").arg(n), [this, job] { process_files(job); });
}

split::FileOutcome JobEngine::run_file(const WorkItem &item, Job &job)
{
    if (m_hooks.process_file)
        return m_hooks.process_file(item, job);
    ChannelReporter reporter(m_result_queue, &job.progress);
    split::FileJob file = file_job([&job] { return job.settings(); }, &reporter,
                                   job.stop_token(), *m_hooks.runner);
    if (job.kind == JobKind::TrimOnly)
        return split::trim_single_file(item.path, item.stem, job.trim_dir, file);
    if (job.shares_pieces) {
        file.run_pieces = [&job](std::int64_t count, const StopToken &stop,
                                 const split::PieceCut &cut) { job.piece_pool.run(count, stop, cut); };
    }
    return split::process_single_file(item.path, item.listed, file, item.stem);
}

void JobEngine::record_outcome(Job &job, const QString &source, const split::FileOutcome &outcome)
{
    const QString name = file_name_of(source);
    if (!outcome.out_dir.isEmpty())
        job.add_output_dir(outcome.out_dir);
    switch (outcome.status) {
    case split::FileOutcome::Status::Done:
        post_state(source, FileState::Done);
        job.count(FileState::Done, outcome.pieces);
        // A trimmed file has logged its own "[OK]" line.
        if (job.kind == JobKind::Split)
            post_log(&m_result_queue, QCoreApplication::translate("Jobs", "成功处理: %1").arg(name));
        break;
    case split::FileOutcome::Status::Skipped:
        post_state(source, FileState::Skipped);
        job.count(FileState::Skipped, outcome.pieces);
        break;
    case split::FileOutcome::Status::Stopped:
        post_state(source, FileState::Stopped);
        job.count(FileState::Stopped, outcome.pieces);
        post_log(&m_result_queue,
                 outcome.planned > 0
                     ? QCoreApplication::translate("Jobs", "已停止 [%1]: 已写入 %2 个片段（共 %3 段）")
                           .arg(name, QString::number(outcome.pieces), QString::number(outcome.planned))
                     : QCoreApplication::translate("Jobs", "已停止 [%1]: 已写入 %2 个片段").arg(name, QString::number(outcome.pieces)));
        break;
    }
}

void JobEngine::record_failure(Job &job, const QString &source, const QString &message)
{
    if (job.stopped_at_once()) {
        // The run failed because the stop ended it.
        split::FileOutcome stopped;
        stopped.status = split::FileOutcome::Status::Stopped;
        record_outcome(job, source, stopped);
        return;
    }
    post_state(source, FileState::Failed);
    job.count(FileState::Failed);
    if (job.kind == JobKind::TrimOnly) {
        post_log(&m_result_queue, split::trim_failure_line(source, message));
        return;
    }
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "处理失败 [%1]: %2").arg(file_name_of(source), message));
    if (mentions_long_command(message))
        post_log(&m_result_queue, long_command_hint());
}

void JobEngine::post_state(const QString &source, FileState state)
{
    m_result_queue.put(Event::file_state(source, state));
}

void JobEngine::process_files(const std::shared_ptr<Job> &job)
{
    while (!job->stop_requested() && !job->completed()) {
        // Every file is queued before the workers start.
        const std::optional<WorkItem> item = job->work_queue.get_nowait();
        if (!item) {
            // Nothing left to begin: help the files in progress until the
            // job ends or stops.
            while (job->piece_pool.help_one()) {
            }
            return;
        }
        post_state(item->path, FileState::Working);
        try {
            record_outcome(*job, item->path, run_file(*item, *job));
        } catch (const std::exception &e) {
            record_failure(*job, item->path, error_message(e));
        }
        // A trimmed file is one step of its batch, whatever became of it.
        if (job->kind == JobKind::TrimOnly)
            m_result_queue.put(Event::progress(job->progress.step()));
        job->count_ended();
        if (job->work_queue.task_done() == 0) {
            on_processing_complete(job);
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
    post_log(&m_result_queue, summary_line(*job, output_dirs));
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
        post_log(&m_result_queue, QCoreApplication::translate("Jobs", "打开文件夹失败: 没有输出文件夹"));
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
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "用户主动停止处理"));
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
    post_log(&m_result_queue, QCoreApplication::translate("Jobs", "立即停止：结束运行中的 ffmpeg"));
    if (m_hooks.end_running_tools)
        m_hooks.end_running_tools();
    else
        platform::kill_running_tools();
}

} // namespace mirdavel::jobs
