/*
 * Cuts a source once to what is left after its head and tail, and words the log lines around that.
 * trim_single_file opens a SourceSet, probes the duration and turns it into a window, which is
 * then re-encoded in precise mode or stream-copied otherwise. The set is settled with the outcome
 * when the file is skipped or finished. A stop becomes a Stopped outcome; other exceptions pass to
 * the caller, and neither way reaches settle.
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

#include <QCoreApplication>

namespace mirdavel::split {

using platform::native_join;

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
    // The two-argument arg fills both places in one pass, so a file name that itself contains "%2"
    // is not taken for the message's place.
    return QStringLiteral("[FAIL] %1: %2").arg(printable(source_name(source).file_name), message);
}

FileOutcome trim_single_file(const QString &source, const QString &twin_stem, const QString &out_dir,
                             const FileJob &job)
{
    const QString name = printable(source_name(source).file_name);
    const QString stem = twin_stem.isEmpty() ? own_stem(source) : twin_stem;
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    // Set before anything can throw, so a stopped file still reports its folder and one planned
    // piece.
    outcome.planned = 1;
    try {
        const FileSettings settings = job.read_settings();
        check_path_room(out_dir, stem, source_name(source).extension);
        if (is_shortened_stem(source_name(source).base, stem))
            report_log(job.reporter, shortened_names_line(name, stem));
        // The trimmed file is a set of one: it belongs to its source too.
        SourceSet set(out_dir, stem, source, SetKind::Trimmed, QStringLiteral("trim"), job);
        // The output is named after the stem the set holds, not the one passed in above.
        const QString &set_stem = set.stem();
        const tools::MediaFacts facts = tools::probe_media(source);
        if (!facts.duration)
            throw ToolFailure(facts.duration_failure);
        if (job.reporter)
            job.reporter->duration(*facts.duration);
        // A 100 s source with head 10 and tail 5 leaves 10 to 95, a length of 85.
        const TrimWindow window = compute_trim_window(facts.duration, settings.head, settings.tail);
        if (window.is_empty()) {
            // Cutting an empty window would copy the whole file instead.
            report_log(job.reporter,
                       QCoreApplication::translate("Split", "[跳过] %1: 去除片头片尾后没有剩余内容").arg(name));
            outcome.status = FileOutcome::Status::Skipped;
            set.settle(outcome);
            return outcome;
        }
        // The length is still absent when the probed duration is not positive; the tally then gets
        // 0 for its one piece.
        MediaTally tally(job.reporter, {window.length.value_or(0.0)});
        report_pieces(job.reporter, 0, 1);
        QString output;
        if (settings.mode == CuttingMode::Precise) {
            // One answer picks both the container and the streams to encode, so an unknown one is
            // probed for before the output is named.
            const bool has_video = facts.has_video ? *facts.has_video : tools::probe_has_video(source);
            output = native_join(out_dir, trim_name(set_stem, has_video ? QStringLiteral("mp4")
                                                                        : QStringLiteral("m4a")));
            tools::run_ffmpeg_cut_precise(*job.runner, source, output, window.start, window.end,
                                          has_video, job.read_encoder(), tally.clock(0));
        } else {
            output = native_join(out_dir, trim_name(set_stem, source_name(source).extension));
            // Start and end are both positions in the source: the copy passes them as "-ss" and
            // "-to" ahead of "-i", while the precise cut turns them into a duration.
            tools::run_ffmpeg_cut(*job.runner, {source, facts.side_tracks}, output, window.start,
                                  window.end, tally.clock(0));
        }
        report_pieces(job.reporter, 1, 1);
        report_log(job.reporter, QStringLiteral("[OK] %1 -> %2")
                                     .arg(name, printable(source_name(output).file_name)));
        // Filled in after ffmpeg has returned, so a stopped run claims no written piece.
        outcome.pieces = 1;
        outcome.written = {source_name(output).file_name};
        set.settle(outcome);
    } catch (const EndedByStop &) {
        outcome.status = FileOutcome::Status::Stopped;
    }
    return outcome;
}

} // namespace mirdavel::split
