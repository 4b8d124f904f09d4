/*
 * Turns the end of one file into a state event, a count on the job and, for some ends, log lines.
 * A file that ended with an outcome is sorted by its status, and a stop without an outcome is
 * wrapped in one to take the same path. An exception carries no outcome, so it has a path of its
 * own, which also splits by the kind of job.
 */
#include "jobs/job_engine.h"

#include "common/error.h"
#include "jobs/job_report.h"
#include "split/file_processor.h"
#include "split/trim_batch.h"

#include <QCoreApplication>

// How each file's end is counted, shown in the source list and logged.
namespace mirdavel::jobs {

void JobEngine::record_outcome(Job &job, const QString &source, const split::FileOutcome &outcome)
{
    const QString name = file_name_of(source);
    if (!outcome.out_dir.isEmpty())
        job.add_output_dir(outcome.out_dir);
    // Counted apart from the status, so it adds to whichever count the switch below makes.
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
    // A skip writes no log line here, unlike a stop.
    case split::FileOutcome::Status::Skipped:
        post_state(source, FileState::Skipped);
        job.count(FileState::Skipped, outcome.pieces);
        break;
    case split::FileOutcome::Status::Stopped:
        post_state(source, FileState::Stopped);
        job.count(FileState::Stopped, outcome.pieces);
        // The total is named only when a plan was made: 3 pieces of 10 planned gives both numbers,
        // while 0 planned gives the 3 alone.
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
    // Pieces finished before the failure still count, and only the exception can tell how many
    // there were.
    const std::int64_t kept = split::kept_pieces(failure);
    post_state(source, FileState::Failed);
    job.count(FileState::Failed, kept);
    // A trim job ends here with its own line: it sends no unplanned entry and gets no hint about
    // long commands.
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

// Only queues the event and leaves the job's counts alone, so callers pair it with `job.count`.
void JobEngine::post_state(const QString &source, FileState state)
{
    m_result_queue.put(Event::file_state(source, state));
}

} // namespace mirdavel::jobs
