#include "split/file_steps.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "tools/probes.h"

#include <QCoreApplication>

namespace mirdavel::split {

using platform::native_join;
using Status = FileOutcome::Status;
using steps::count_step;
using steps::log;
using steps::skipped;

namespace {

// A last piece shorter than this may hold less than one frame: the
// source's frame length is asked for only then.
constexpr double SHORT_LAST_PIECE = 1.0;

// Leaves out a last piece too short to hold one frame: ffmpeg would write a
// file that no player can read.
void drop_sub_frame_last_piece(std::vector<Segment> &segments, const QString &file_path,
                               const SourceName &name, const FileJob &job)
{
    if (segments.empty())
        return;
    const double length = segments.back().end - segments.back().start;
    if (!(length < SHORT_LAST_PIECE))
        return;
    const std::optional<double> frame = tools::probe_frame_seconds(file_path);
    if (!frame || !(length < *frame))
        return;
    log(job, QCoreApplication::translate("Split", "[跳过] %1: 最后一段只有 %2 秒，不足一帧（%3 秒），未写出")
                 .arg(printable(name.file_name), fixed_text(length, 3), fixed_text(*frame, 3)));
    segments.pop_back();
}

} // namespace

FileOutcome steps::run_segments(const tools::CopySource &source, const SourceName &name, const QString &stem,
                         const SplitPlan &plan, const QString &out_dir, bool precise,
                         std::optional<bool> listed_has_video, bool window_empty, const FileJob &job,
                         const std::vector<QString> &titles)
{
    if (plan.segments.empty()) {
        if (window_empty)
            return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(printable(name.file_name)));
        return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 不足一个完整片段（未保留最后不足时长的片段）")
                                .arg(printable(name.file_name)));
    }
    std::vector<Segment> segments = plan.segments;
    drop_sub_frame_last_piece(segments, source.path, name, job);
    if (segments.empty()) {
        FileOutcome outcome;
        outcome.status = Status::Skipped;
        return outcome;
    }
    if (job.reporter)
        job.reporter->raise_total(static_cast<std::int64_t>(segments.size()));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = static_cast<std::int64_t>(segments.size());
    bool has_video = false;
    QString extension = name.extension;
    // Each piece is marked as it is written; pieces may end out of order
    // when the job lends threads to this file.
    std::vector<char> written(segments.size(), 0);
    // A chapter's piece carries its title after the number.
    const auto name_of = [&](std::int64_t index) {
        const QString piece = piece_name(stem, index + 1, extension);
        const auto at = static_cast<std::size_t>(index);
        return at < titles.size() ? titled_piece_name(piece, titles[at]) : piece;
    };
    try {
        if (precise) {
            has_video = listed_has_video ? *listed_has_video : tools::probe_has_video(source.path);
            extension = has_video ? QStringLiteral("mp4") : QStringLiteral("m4a");
        }
        outcome.extension = extension;
        job.run_pieces(outcome.planned, job.stop, [&](std::int64_t index) {
            const Segment &segment = segments[static_cast<std::size_t>(index)];
            const QString output = native_join(out_dir, name_of(index));
            if (precise) {
                const tools::EncoderSettings settings = job.read_encoder();
                tools::run_ffmpeg_cut_precise(*job.runner, source.path, output, segment.start,
                                              segment.end, has_video, settings);
            } else {
                tools::run_ffmpeg_cut(*job.runner, source, output, segment.start, segment.end);
            }
            written[static_cast<std::size_t>(index)] = 1;
            count_step(job);
        });
    } catch (const EndedByStop &) {
        outcome.status = Status::Stopped;
    }
    for (std::size_t index = 0; index < written.size(); ++index) {
        if (written[index]) {
            outcome.written << name_of(static_cast<std::int64_t>(index));
            ++outcome.pieces;
        }
    }
    if (outcome.pieces < outcome.planned && job.stop.stop_requested())
        outcome.status = Status::Stopped;
    return outcome;
}


void cut_pieces_here(std::int64_t count, const StopToken &stop, const PieceCut &cut)
{
    for (std::int64_t index = 0; index < count && !stop.stop_requested(); ++index)
        cut(index);
}

} // namespace mirdavel::split
