/*
 * Brings a job to its end, by completion or by a stop, and reports it to the event channel and the
 * UI thread. Both kinds of stop go through clear_queue, which drops the waiting files, sets the
 * stop flag and completes the job itself when no taken file is left to do so. A stop at once then
 * also ends the running tools, so it works as a first request or as a second one.
 */
#include "jobs/job_engine.h"

#include "jobs/channel_reporter.h"
#include "jobs/job_report.h"
#include "platform/folder_opener.h"

#include <QCoreApplication>

// How a job ends: its completion (the summary, the title, the folder
// opened), a stop, and a stop at once.
namespace mirdavel::jobs {

namespace {

constexpr int OPEN_FOLDER_DELAY_MS = 500;

} // namespace

void JobEngine::on_processing_complete(const std::shared_ptr<Job> &job)
{
    // The test and the marking are one step, so when two threads get here together only one posts
    // the summary and resets the controls. A job that end_quietly has already marked gets no
    // summary either.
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
    // The settings are read again here, so a change of `open_folder` made while the job ran
    // counts.
    if (job->settings().file.open_folder && !output_dirs.isEmpty())
        m_hooks.post_to_ui(OPEN_FOLDER_DELAY_MS, [this, job] { open_output_directory(job); });
}

void JobEngine::open_output_directory(const std::shared_ptr<Job> &job)
{
    // The folder reported first is the one opened; value(0) gives an empty string for an empty
    // list.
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
        // Each item taken here is paired with task_done, so that unfinished() is left with the
        // files the workers hold. With three files waiting and one being cut, it falls to 1 and
        // that last file ends the job.
        while (const std::optional<WorkItem> item = job->work_queue.get_nowait()) {
            job->work_queue.task_done();
            job->count_dropped();
            post_state(item->path, FileState::Stopped);
        }
        job->request_stop();
        // An empty queue alone proves nothing while the lister still runs. In that case
        // end_listing finds the stop later and completes the job.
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
    // clear_queue may just have completed the job, which leaves no tools to end. Otherwise the
    // flag is raised before the tools are ended, and a further call finds it raised and returns.
    if (job->completed() || !job->request_stop_at_once())
        return;
    post_log(&m_result_queue, LogKind::Stop, {}, QCoreApplication::translate("Jobs", "立即停止：结束运行中的 ffmpeg"));
    if (m_hooks.end_running_tools)
        m_hooks.end_running_tools();
    else
        job->tool_group.end_now();
}

} // namespace mirdavel::jobs
