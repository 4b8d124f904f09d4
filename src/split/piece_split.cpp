/*
 * Carries out the cutting of one source into planned pieces and settles beforehand whether the
 * plan's shortest pieces can be written. leave_out_short_last_piece may shorten the plan and its
 * window, or throw when an inner piece is too short to copy. run_segments then cuts the pieces,
 * sharing ffmpeg runs where that pays, and marks each one as it is finished. Those marks decide
 * what the outcome lists after a stop, and how many pieces a PartialFailure reports as kept after
 * an error.
 */
#include "split/file_steps.h"
#include "split/media_tally.h"
#include "split/target_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "tools/batched_split.h"
#include "tools/probes.h"

#include <QCoreApplication>

#include <algorithm>
#include <atomic>

namespace mirdavel::split {

using platform::native_join;
using Status = FileOutcome::Status;
using steps::count_step;
using steps::log;
using steps::skipped;

namespace {

// A last piece shorter than this may hold less than one frame: the
// source's frames are asked for only then.
constexpr double SHORT_LAST_PIECE = 1.0;
// Slack for rounding in sums of seconds, so that a length equal to a limit does not count as below
// it.
constexpr double EPSILON = 0.000001;

// The planned last piece, in source seconds; none when the plan leaves
// its end to ffmpeg.
std::optional<Segment> planned_last_piece(const SplitPlan &plan, const TrimWindow &window)
{
    switch (plan.form) {
    case SplitPlan::Form::Skip:
        return std::nullopt;
    case SplitPlan::Form::Segments:
        if (plan.segments.empty())
            return std::nullopt;
        return plan.segments.back();
    case SplitPlan::Form::FixedInterval:
    case SplitPlan::Form::Boundaries:
        // Without a window length the end of the last piece is unknown here, so there is nothing
        // to measure.
        if (!window.length)
            return std::nullopt;
        return steps::fast_plan_pieces(plan, window).back();
    }
    return std::nullopt;
}

// Leaves the planned last piece out; false when it was the only one.
bool leave_out_last(SplitPlan &plan, TrimWindow &window)
{
    // A list of segments stands by itself: dropping its last entry is enough and the window stays
    // as it was. The snapped flags are cut back to match the pieces left.
    if (plan.form == SplitPlan::Form::Segments) {
        plan.segments.pop_back();
        if (plan.snapped.size() > plan.segments.size())
            plan.snapped.resize(plan.segments.size());
        return !plan.segments.empty();
    }
    const std::vector<Segment> pieces = steps::fast_plan_pieces(plan, window);
    if (pieces.size() < 2)
        return false;
    // The window ends where the last piece began: the one before it then
    // runs to the end, and no cut is left at the end.
    const double end = pieces[pieces.size() - 2].end;
    // For a window 0-95 cut at 30, 60 and 90, the last piece is 90-95. The window becomes 0-90,
    // the cut at 90 goes, and 30 and 60 stay.
    window.end = end;
    window.length = end - window.start;
    const double length = *window.length;
    // Boundaries are relative to the window's start, so they are compared with its length, not its
    // end. A cut within EPSILON of the new end would leave an empty piece behind it.
    std::erase_if(plan.boundaries, [length](double at) { return !(at < length - EPSILON); });
    if (plan.snapped.size() > pieces.size() - 1)
        plan.snapped.resize(pieces.size() - 1);
    return true;
}

// The lengths of the pieces before the last; for fast mode's fixed
// seconds without a known length, the interval. Empty when the plan leaves
// its pieces to ffmpeg, or when its only piece is its last.
std::vector<double> inner_piece_lengths(const SplitPlan &plan, const TrimWindow &window)
{
    std::vector<Segment> pieces;
    if (plan.form == SplitPlan::Form::Segments)
        pieces = plan.segments;
    else if ((plan.form == SplitPlan::Form::Boundaries || plan.form == SplitPlan::Form::FixedInterval) && window.length)
        pieces = steps::fast_plan_pieces(plan, window);
    else if (plan.form == SplitPlan::Form::FixedInterval)
        return {plan.interval};
    std::vector<double> lengths;
    // Stops before the last piece, which has its own rule. Writing i + 1 < size, not i < size - 1,
    // keeps an empty list from wrapping the unsigned size.
    for (std::size_t i = 0; i + 1 < pieces.size(); ++i)
        lengths.push_back(pieces[i].end - pieces[i].start);
    return lengths;
}

// A copy cuts between the source's frames, so a piece holds as many whole
// frames as fit, give or take one; a piece of one MP3 frame is a file no
// player opens. Every piece but the last must then span two frames.
void refuse_pieces_of_one_frame(const std::vector<double> &inner, const tools::FrameFacts &facts)
{
    // Without a known frame length there is no limit to hold the pieces to, so they pass.
    if (!facts.frame_seconds)
        return;
    // With frames of 0.026 seconds the limit is 0.052: a piece of 0.04 is refused, one of 0.052 is
    // kept. The first piece that fails ends the check, and the message numbers it from 1.
    const double shortest = 2.0 * *facts.frame_seconds;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        if (inner[i] < shortest - EPSILON) {
            throw Error(QCoreApplication::translate("Split", "切割片段过短：第 %1 段约 %2 秒，短于 %3 秒的下限，请增大每段秒数或减少份数")
                            .arg(i + 1)
                            .arg(fixed_text(inner[i], 3), fixed_text(shortest, 3)));
        }
    }
}

} // namespace

QString steps::log_short_last_piece(const FileJob &job, const SourceName &name, double seconds, double shortest)
{
    const QString line = QCoreApplication::translate("Split", "[跳过] %1: 最后一段只有 %2 秒，不足一帧（%3 秒），未写出")
                             .arg(printable(name.file_name), fixed_text(seconds, 3), fixed_text(shortest, 3));
    // The same line goes to the log and back to the caller, which can keep it as the reason why a
    // file gave no output.
    log(job, line);
    return line;
}

std::optional<QString> steps::nothing_to_cut_line(const SplitPlan &plan, bool fast, bool window_empty,
                                                  const SourceName &name)
{
    const QString file = printable(name.file_name);
    // In fast mode the form of the plan decides alone. Fixed intervals and boundaries always count
    // as something to cut here, even with an empty segment list.
    if (fast) {
        if (plan.form == SplitPlan::Form::Skip || plan.form == SplitPlan::Form::Segments)
            return QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(file);
        return std::nullopt;
    }
    if (!plan.segments.empty())
        return std::nullopt;
    // Both cases have no segments, but for different reasons: an empty window has no duration at
    // all, while a window with some length was too short for one whole piece.
    if (window_empty)
        return QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(file);
    return QCoreApplication::translate("Split", "[跳过] %1 不足一个完整片段（未保留最后不足时长的片段）").arg(file);
}

QString steps::precise_extension(bool has_video)
{
    return has_video ? QStringLiteral("mp4") : QStringLiteral("m4a");
}

// Measures the plan first and probes the file's frames only when a piece is under
// SHORT_LAST_PIECE. `plan` and `window` are changed in place, so pieces worked out from them
// before this call may no longer match. The return value is the shortest length allowed for a last
// piece, given even when nothing was left out. `only_piece_left_out` is filled only when the
// dropped piece was the whole plan.
double steps::leave_out_short_last_piece(SplitPlan &plan, TrimWindow &window, bool muxer_decides_last,
                                         const QString &file_path, const SourceName &name, bool precise,
                                         const FileJob &job, QString &only_piece_left_out)
{
    only_piece_left_out.clear();
    const std::optional<Segment> last = planned_last_piece(plan, window);
    const std::vector<double> inner = inner_piece_lengths(plan, window);
    const bool short_last = last && last->end - last->start < SHORT_LAST_PIECE;
    // Precise mode and FLAC re-encode: their pieces hold what was asked.
    const bool copied = !precise && name.extension != QLatin1StringView("flac");
    // min_element on an empty list gives the end iterator, which must not be read; hence the empty
    // check before it.
    const bool short_inner = copied && !inner.empty()
        && *std::min_element(inner.begin(), inner.end()) < SHORT_LAST_PIECE;
    if (!short_last && !short_inner)
        return shortest_last_piece(std::nullopt, 0.0, std::nullopt);
    const tools::FrameFacts facts = tools::probe_frame_facts(file_path);
    // This may throw, and it comes before the plan or window is touched.
    if (short_inner)
        refuse_pieces_of_one_frame(inner, facts);
    if (!short_last)
        return shortest_last_piece(std::nullopt, 0.0, std::nullopt);
    const double shortest = shortest_last_piece(facts.frame_seconds, facts.lead_in_seconds,
                                                precise ? facts.sample_rate : std::nullopt);
    const double seconds = last->end - last->start;
    // When the muxer decides where the last piece falls, the plan is left alone and the caller
    // only gets the limit.
    if (muxer_decides_last || !(seconds < shortest - EPSILON))
        return shortest;
    const QString line = log_short_last_piece(job, name, seconds, shortest);
    if (!leave_out_last(plan, window))
        only_piece_left_out = line;
    return shortest;
}

// Must be called from inside a catch block: the bare throw passes on the exception being handled,
// with its own type, and outside a handler it would end the program. With pieces kept, the failure
// becomes a PartialFailure carrying its message and the count.
void steps::rethrow_keeping(const std::exception &failure, std::int64_t kept)
{
    if (kept > 0)
        throw PartialFailure(error_message(failure), kept);
    throw;
}

// Cuts every planned piece into `out_dir` by one of two routes, then builds the outcome from the
// marks in `written`. A stop still returns an outcome with the finished pieces; any other failure
// leaves by exception.
FileOutcome steps::run_segments(const TargetPlan &plan, const QString &out_dir, const FileJob &job)
{
    const tools::CopySource &source = plan.source;
    const bool precise = plan.settings.mode == CuttingMode::Precise;
    const bool has_video = plan.has_video;
    const QString &extension = plan.extension;
    const std::vector<Segment> &segments = plan.pieces;
    if (job.reporter)
        job.reporter->raise_total(static_cast<std::int64_t>(segments.size()));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = static_cast<std::int64_t>(segments.size());
    // Each piece is marked as it is written; pieces may end out of order
    // when the job lends threads to this file.
    std::vector<char> written(segments.size(), 0);
    std::vector<double> spans;
    for (const Segment &segment : segments)
        spans.push_back(segment.end - segment.start);
    MediaTally tally(job.reporter, std::move(spans));
    // Atomic because pieces may finish on several threads at once; each increment gives its caller
    // a count of its own.
    std::atomic<std::int64_t> whole = 0;
    report_pieces(job.reporter, 0, outcome.planned);
    const auto name_of = [&](std::int64_t index) { return plan.names[static_cast<qsizetype>(index)]; };
    const auto tags_of = [&](std::int64_t index) {
        const auto at = static_cast<std::size_t>(index);
        // The tag list is empty when tagging is off, and each piece then gets empty tags.
        return at < plan.tags.size() ? plan.tags[at] : tools::PieceTags();
    };
    try {
        outcome.extension = extension;
        // Stream copies share runs, and so do re-encodings of sound:
        // starting ffmpeg costs more than most pieces take to copy, and
        // about half of what encoding ten seconds of sound does.
        if (precise ? !has_video : extension != QLatin1StringView("flac")) {
            // This route takes precise cuts of sound alone and copies of anything but FLAC.
            // Precise video and FLAC get one ffmpeg run per piece further down.
            std::vector<tools::CutSpan> cuts;
            for (std::size_t index = 0; index < segments.size(); ++index) {
                const auto at = static_cast<std::int64_t>(index);
                // The last field is true for every piece that has another after it, as `followed`
                // is in the other route.
                cuts.push_back({native_join(out_dir, name_of(at)), segments[index].start, segments[index].end,
                                tags_of(at), index + 1 < segments.size()});
            }
            const std::vector<std::size_t> runs =
                tools::shared_cut_runs(source, cuts, job.threads, tools::DEFAULT_MAX_CHARS);
            // Turns run sizes into the index of each run's first piece: sizes 3, 3 and 2 give 0, 3
            // and 6, so the second piece of the last run is piece 7 overall.
            std::vector<std::size_t> first_of_run;
            std::size_t first = 0;
            for (const std::size_t size : runs) {
                first_of_run.push_back(first);
                first += size;
            }
            // The count handed over is that of runs, not pieces. The callback refers to locals of
            // this function, so run_pieces must not return while a call is still going.
            job.run_pieces(static_cast<std::int64_t>(runs.size()), job.stop, [&](std::int64_t run) {
                const std::size_t from = first_of_run[static_cast<std::size_t>(run)];
                const auto begin = cuts.begin() + static_cast<std::ptrdiff_t>(from);
                const std::vector<tools::CutSpan> shared(
                    begin, begin + static_cast<std::ptrdiff_t>(runs[static_cast<std::size_t>(run)]));
                // A shared run's report mixes its outputs: each piece counts
                // its media when it gets its final name.
                const auto piece_written = [&](std::size_t piece) {
                    // `piece` counts within the run, and `from` turns it into the index over the
                    // whole file. Each mark is a char of its own, so threads can set different
                    // marks at once; the packed bits of a vector<bool> would not allow that.
                    written[from + piece] = 1;
                    tally.finish(from + piece);
                    report_pieces(job.reporter, ++whole, outcome.planned);
                    count_step(job);
                };
                // One run has one clock, but each piece in it may want its own. The set ones are
                // gathered and a single clock passes every reading on to them; with none set,
                // `clock` stays empty.
                std::vector<tools::MediaClock> clocks;
                for (std::size_t piece = 0; piece < shared.size(); ++piece) {
                    if (tools::MediaClock each = tally.clock(from + piece))
                        clocks.push_back(std::move(each));
                }
                tools::MediaClock clock;
                if (!clocks.empty()) {
                    // Refers to `clocks`, which is declared outside this block and so outlives the
                    // ffmpeg call that uses it.
                    clock = [&clocks](double seconds) {
                        for (const tools::MediaClock &each : clocks)
                            each(seconds);
                    };
                }
                if (precise) {
                    tools::run_ffmpeg_precise_audio_cuts(*job.runner, source.path, shared, job.read_encoder(),
                                                         job.stop, piece_written, clock, job.reporter);
                } else {
                    tools::run_ffmpeg_cuts(*job.runner, source, shared, job.stop, piece_written, clock, job.reporter);
                }
            });
        } else {
            job.run_pieces(outcome.planned, job.stop, [&](std::int64_t index) {
                const auto at = static_cast<std::size_t>(index);
                const Segment &segment = segments[at];
                const bool followed = at + 1 < segments.size();
                const QString output = native_join(out_dir, name_of(index));
                if (precise) {
                    // The encoder is read anew for each piece, not once for the file.
                    const tools::EncoderSettings settings = job.read_encoder();
                    tools::run_ffmpeg_cut_precise(*job.runner, source.path, output, segment.start,
                                                  segment.end, has_video, settings, tally.clock(at), tags_of(index),
                                                  followed);
                } else {
                    tools::run_ffmpeg_cut(*job.runner, source, output, segment.start, segment.end,
                                          tally.clock(at), tags_of(index), followed);
                }
                // Marked only after the cut returned, so a piece whose cut threw is not counted as
                // kept.
                written[at] = 1;
                tally.finish(at);
                report_pieces(job.reporter, ++whole, outcome.planned);
                count_step(job);
            });
        }
    } catch (const EndedByStop &) {
        // A stop is not a failure: control goes on to the loop below, which lists the pieces
        // finished before it.
        outcome.status = Status::Stopped;
    } catch (const std::exception &failure) {
        // This call always throws, so no outcome is returned after a failure. The count tells the
        // caller how many whole pieces remain in the folder.
        rethrow_keeping(failure, std::count(written.begin(), written.end(), 1));
    }
    // Going by index gives the names in plan order, whatever order the pieces finished in.
    for (std::size_t index = 0; index < written.size(); ++index) {
        if (written[index]) {
            outcome.written << name_of(static_cast<std::int64_t>(index));
            ++outcome.pieces;
        }
    }
    // A runner may also return quietly on a stop, as cut_pieces_here does, so missing pieces are
    // checked for here. A stop that comes after the last piece leaves the outcome as it is.
    if (outcome.pieces < outcome.planned && job.stop.stop_requested())
        outcome.status = Status::Stopped;
    return outcome;
}


PartialFailure::PartialFailure(const QString &message, std::int64_t kept)
    : Error(QCoreApplication::translate("Split", "%1（已保留 %2 个完整片段）").arg(message).arg(kept)),
      m_kept(kept)
{
}

std::int64_t kept_pieces(const std::exception &failure)
{
    // The pointer form of dynamic_cast gives null for other exceptions, which then count as
    // nothing kept.
    const auto *partial = dynamic_cast<const PartialFailure *>(&failure);
    return partial ? partial->kept() : 0;
}

// Cuts one after another on the calling thread. The stop is looked at between pieces only, and an
// exception from `cut` ends the loop and reaches the caller.
void cut_pieces_here(std::int64_t count, const StopToken &stop, const PieceCut &cut)
{
    for (std::int64_t index = 0; index < count && !stop.stop_requested(); ++index)
        cut(index);
}

} // namespace mirdavel::split
