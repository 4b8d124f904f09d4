#include "jobs/job_engine.h"
#include "jobs/run_sharing.h"

#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "platform/tool_registry.h"
#include "split/file_processor.h"
#include "split/source_facts.h"
#include "split/source_names.h"
#include "split/trim_batch.h"
#include "tools/batched_split.h"
#include "tools/tool_runs.h"

#include <QFileInfo>

#include <thread>

// What a worker does: takes queued files (alone, or a group whose runs
// are shared), runs each through the per-file processing (or its plan),
// and hands on how each ended.
namespace mirdavel::jobs {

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
                                  *job->runner, *job->outputs)});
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
            if (job->groups_segment_runs
                && !joins_segment_group(job->settings().file, item->path, bytes, items.empty())) {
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

split::FileOutcome JobEngine::run_file(const WorkItem &item, Job &job, ChannelReporter *held,
                                       const tools::SegmentRunSeat &seat)
{
    if (m_hooks.process_file)
        return m_hooks.process_file(item, job);
    ChannelReporter own(m_result_queue, &job.progress, item.path);
    ChannelReporter &reporter = held ? *held : own;
    split::FileJob file = file_job([&job] { return job.settings(); }, &reporter,
                                   job.stop_token(), *job.runner, *job.outputs);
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

} // namespace mirdavel::jobs
