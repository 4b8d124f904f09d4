/*
 * Cuts the head and tail off a list of files, writing one trimmed file per source. trim_files
 * takes the files through begin_trim in list order: precise mode encodes there and then, while
 * files of the other modes are parked in `pending` together with their set and tally. The parked
 * ones are then grouped into shared ffmpeg runs, and `trimmed` settles each as its output comes
 * in. Results are told in list order, whatever order the files finish in. trim_single_file takes
 * the same path with a list of one.
 */
#include "split/trim_batch.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/media_tally.h"
#include "split/set_record.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/command_lines.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include "tools/batched_split.h"

#include <QCoreApplication>

#include <memory>

namespace mirdavel::split {

using platform::native_join;

// With no folder chosen, the first source's folder decides for the whole batch, since trim_files
// writes everything to a single `out_dir`.
QString trim_output_folder(const QString &out_folder, const QString &first_source)
{
    return native_join(output_base_folder(out_folder, first_source), QStringLiteral("trim_output"));
}

QString trim_batch_line(double head, double tail)
{
    return QCoreApplication::translate("Split", "[仅裁剪] 片头 %1s, 片尾 %2s")
        .arg(default_number_text(head), default_number_text(tail));
}

QString trim_failure_line(const QString &source, const QString &message)
{
    // Both values go into one arg call: chained calls would read a "%2" in a file name as a
    // placeholder.
    return QStringLiteral("[FAIL] %1: %2").arg(printable(source_name(source).file_name), message);
}

namespace {

// A file whose copy waits for its shared run.
struct PendingCopy {
    // Index into the `files` and `results` of trim_files, not into `pending`.
    std::size_t file = 0;
    // Held for as long as the copy waits; trim_files releases it once the file's result is
    // settled.
    std::unique_ptr<SourceSet> set;
    std::unique_ptr<MediaTally> tally;
    QString output;
    tools::SourcedCut cut;
};

// The file's "[OK]" line and its set settled, once its output has its name.
FileOutcome trimmed(const QString &source, const QString &output, const QString &out_dir, MediaTally &tally,
                    SourceSet &set, const FileJob &job)
{
    tally.finish(0);
    report_pieces(job.reporter, 1, 1);
    report_log(job.reporter, QStringLiteral("[OK] %1 -> %2")
                                 .arg(printable(source_name(source).file_name),
                                      printable(source_name(output).file_name)));
    // Filled in completely before settle, which takes the outcome as the set's final state.
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = 1;
    outcome.pieces = 1;
    outcome.written = {source_name(output).file_name};
    set.settle(outcome);
    return outcome;
}

// A stream copy of video begins at the keyframe at or before the head:
// one before it would keep what the head trim was to take away.
void refuse_copy_before_head(const QString &source, double head)
{
    // A frame's slack: a keyframe at the head is where it begins.
    constexpr double SLACK = 0.001;
    const double origin = tools::probe_copy_origin(source, head);
    // With a head of 10 s and the keyframe at 8 s, 8 < 9.999 refuses the file and names 2.000 s as
    // what would stay. A keyframe at 9.9995 s passes.
    if (origin < head - SLACK) {
        throw Error(QCoreApplication::translate("Split", "复制视频只能从关键帧开始：片头 %1 秒之前最近的关键帧在 %2 秒，"
                                                         "裁剪后仍会保留 %3 秒片头。请改用精确模式，或把片头设为关键帧的位置")
                        .arg(fixed_text(head, 3), fixed_text(origin, 3), fixed_text(head - origin, 3)));
    }
}

// Readies one file, and trims it at once unless it is a copy, which then
// waits in `pending`.
FileOutcome begin_trim(const TrimFile &file, const QString &out_dir, std::size_t index,
                       std::vector<PendingCopy> &pending)
{
    const FileJob &job = file.job;
    const QString &source = file.source;
    const QString name = printable(source_name(source).file_name);
    const QString stem = file.twin_stem.isEmpty() ? own_stem(source) : file.twin_stem;
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = 1;
    const FileSettings settings = job.read_settings();
    // Throws before the set is made and the source probed, so a path too long ends the file here.
    check_path_room(out_dir, stem, source_name(source).extension);
    if (is_shortened_stem(source_name(source).base, stem))
        report_log(job.reporter, shortened_names_line(name, stem));
    // The trimmed file is a set of one: it belongs to its source too.
    auto set = std::make_unique<SourceSet>(out_dir, stem, source, SetKind::Trimmed, QStringLiteral("trim"), job);
    const QString &set_stem = set->stem();
    const tools::MediaFacts facts = tools::probe_media(source);
    // The end of the window is counted back from the duration, so a file without one fails with
    // the probe's own reason.
    if (!facts.duration)
        throw ToolFailure(facts.duration_failure);
    if (job.reporter)
        job.reporter->duration(*facts.duration);
    // A 100 s file with head 10 and tail 5 gives start 10, end 95 and length 85.
    const TrimWindow window = compute_trim_window(facts.duration, settings.head, settings.tail);
    if (window.is_empty()) {
        // Cutting an empty window would copy the whole file instead.
        report_log(job.reporter,
                   QCoreApplication::translate("Split", "[跳过] %1: 去除片头片尾后没有剩余内容").arg(name));
        outcome.status = FileOutcome::Status::Skipped;
        set->settle(outcome);
        return outcome;
    }
    // The length has no value when the duration is not positive; the tally then gets 0.
    auto tally = std::make_unique<MediaTally>(job.reporter, std::vector<double>{window.length.value_or(0.0)});
    report_pieces(job.reporter, 0, 1);
    // Precise mode re-encodes, so it needs no keyframe at the head and no shared run: the outcome
    // returned here is final.
    if (settings.mode == CuttingMode::Precise) {
        const bool has_video = facts.has_video ? *facts.has_video : tools::probe_has_video(source);
        const QString output = native_join(out_dir, trim_name(set_stem, has_video ? QStringLiteral("mp4")
                                                                                 : QStringLiteral("m4a")));
        tools::run_ffmpeg_cut_precise(*job.runner, source, output, window.start, window.end, has_video,
                                      job.read_encoder(), tally->clock(0));
        return trimmed(source, output, out_dir, *tally, *set, job);
    }
    // A start of 0 has nothing before it that a copy could keep, so the probe is spared.
    if (facts.has_video.value_or(false) && window.start > 0.0)
        refuse_copy_before_head(source, window.start);
    const QString output = native_join(out_dir, trim_name(set_stem, source_name(source).extension));
    tools::SourcedCut cut{{source, facts.side_tracks}, {output, window.start, window.end}, facts.duration};
    if (tools::is_pcm_family(source_name(source).extension))
        cut.src.audio_encoder = tools::probe_pcm_encoder(source);
    // Comes last on purpose: whatever throws above leaves `pending` as it was, and trim_files then
    // ends the file at once. The outcome returned after this is provisional until `trimmed`
    // replaces it.
    pending.push_back({index, std::move(set), std::move(tally), output, std::move(cut)});
    return outcome;
}

// A file's failure as the engine takes it: a run ended by a stop at once
// leaves the file stopped.
void settle_failure(TrimResult &result, std::exception_ptr failure)
{
    // Rethrown only to sort it by type. `failure` must hold an exception, as rethrowing a null
    // pointer is undefined.
    try {
        std::rethrow_exception(failure);
    } catch (const EndedByStop &) {
        result.outcome.status = FileOutcome::Status::Stopped;
        result.outcome.pieces = 0;
    } catch (...) {
        // Kept for the caller to rethrow or report; a stop leaves this null, so the two can be
        // told apart.
        result.failure = std::current_exception();
    }
}

} // namespace

void trim_files(const std::vector<TrimFile> &files, const QString &out_dir,
                const std::function<void(std::size_t, const TrimResult &)> &ended)
{
    std::vector<TrimResult> results(files.size());
    std::vector<char> over(files.size(), 0);
    std::size_t told = 0;
    // Marks a file as over, then tells every finished file from `told` on. If file 0 waits as a
    // copy and file 1 is done, end(1) tells nothing; end(0) later tells 0 and then 1.
    const auto end = [&](std::size_t file) {
        over[file] = 1;
        while (told < files.size() && over[told]) {
            ended(told, results[told]);
            ++told;
        }
    };
    std::vector<PendingCopy> pending;
    for (std::size_t k = 0; k < files.size(); ++k) {
        const std::size_t waiting = pending.size();
        // Files not yet begun when a stop comes still go through `end`, or the ones after them
        // would not be told.
        if (files[k].job.stop.stop_requested()) {
            results[k].begun = false;
        } else {
            // Set beforehand because a throw in begin_trim skips the assignment, and a failed file
            // should still carry its folder and planned count.
            results[k].outcome.out_dir = out_dir;
            results[k].outcome.planned = 1;
            try {
                results[k].outcome = begin_trim(files[k], out_dir, k, pending);
            } catch (...) {
                settle_failure(results[k], std::current_exception());
            }
        }
        // An unchanged `pending` means the file was not parked and is over, be it trimmed,
        // skipped, failed or stopped.
        if (pending.size() == waiting)
            end(k);
    }
    // Same order as `pending`, so that a position in `cuts` finds its file.
    std::vector<tools::SourcedCut> cuts;
    for (const PendingCopy &copy : pending)
        cuts.push_back(copy.cut);
    std::size_t from = 0;
    // Each size covers the next cuts in order. With sizes 3 and 2, the second run starts at `from`
    // 3, and its piece 1 is pending[4].
    for (const std::size_t size : tools::sourced_cut_runs(cuts, tools::DEFAULT_MAX_CHARS)) {
        const auto begin = cuts.begin() + static_cast<std::ptrdiff_t>(from);
        const std::vector<tools::SourcedCut> shared(begin, begin + static_cast<std::ptrdiff_t>(size));
        // One run serves several files, so the first file's runner, stop and reporter stand for
        // them all.
        const std::vector<std::exception_ptr> failures =
            tools::run_ffmpeg_sourced_cuts(*files.front().job.runner, shared, [&](std::size_t piece) {
                PendingCopy &copy = pending[from + piece];
                TrimResult &result = results[copy.file];
                // Caught here so that one file's failure to settle stays its own and does not
                // break off the run for the others.
                try {
                    result.outcome = trimmed(files[copy.file].source, copy.output, out_dir, *copy.tally,
                                             *copy.set, files[copy.file].job);
                } catch (...) {
                    settle_failure(result, std::current_exception());
                }
                // Released before `end`, so the set is gone by the time `ended` hears of the file.
                copy.set.reset();
                end(copy.file);
            }, files.front().job.stop, files.front().job.reporter);
        // Failures come back by position in the run, so they need the same `from` offset as the
        // callback.
        for (std::size_t k = 0; k < size; ++k) {
            if (failures[k]) {
                PendingCopy &copy = pending[from + k];
                settle_failure(results[copy.file], failures[k]);
                copy.set.reset();
                end(copy.file);
            }
        }
        from += size;
    }
}

FileOutcome trim_single_file(const QString &source, const QString &twin_stem, const QString &out_dir,
                             const FileJob &job)
{
    // Filled before trim_files returns, as the callback runs within that call.
    TrimResult result;
    trim_files({{source, twin_stem, job}}, out_dir,
               [&result](std::size_t, const TrimResult &ended) { result = ended; });
    if (result.failure)
        std::rethrow_exception(result.failure);
    // A file that was not begun has no status of its own yet; to a single caller it counts as
    // stopped.
    if (!result.begun)
        result.outcome.status = FileOutcome::Status::Stopped;
    return result.outcome;
}

} // namespace mirdavel::split
