#include "split/file_steps.h"
#include "split/media_tally.h"
#include "split/target_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "tools/batched_split.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <optional>

namespace mirdavel::split {

using platform::native_join;
using Status = FileOutcome::Status;
using steps::count_step;
using steps::log;
using steps::skipped;
using steps::fast_plan_pieces;
using steps::log_short_last_piece;
using steps::rethrow_keeping;

namespace {

QString numbered_piece(const QString &pattern, std::int64_t number)
{
    return tools::_pattern_to_first_file(pattern, number);
}

void add_numbered_names(FileOutcome &outcome, const QString &pattern, std::int64_t from,
                        std::int64_t count)
{
    for (std::int64_t n = from; n < from + count; ++n)
        outcome.written << QFileInfo(numbered_piece(pattern, n)).fileName();
}

// A lossless source is decoded and its pieces encoded losslessly, so that
// they meet sample for sample where the plan cuts (a copy could cut only
// at its frames) and each FLAC piece's header holds its own length. Its
// pieces come from runs that each decode their stretch once, under their
// planned names with their tags.
QString lossless_codec(const steps::TargetPlan &plan)
{
    if (plan.target.name.extension == QLatin1StringView("flac"))
        return QStringLiteral("flac");
    // A WAV or AIFF file of other than PCM (ADPCM, say) gets its decoded
    // samples as 16-bit PCM.
    const QString &pcm = plan.source.audio_encoder;
    return pcm.isEmpty() ? QStringLiteral("pcm_s16le") : pcm;
}

void run_fast_by_cuts(const steps::TargetPlan &plan, const QString &out_dir, FileOutcome &outcome,
                      const FileJob &job)
{
    const std::vector<Segment> &pieces = plan.pieces;
    const auto count = static_cast<std::int64_t>(pieces.size());
    outcome.planned = count;
    if (job.reporter && pieces.size() > 1)
        job.reporter->raise_total(count - 1);
    const QString codec = lossless_codec(plan);
    std::vector<tools::CutSpan> cuts;
    for (std::size_t at = 0; at < pieces.size(); ++at) {
        cuts.push_back({native_join(out_dir, plan.names[static_cast<qsizetype>(at)]), pieces[at].start,
                        pieces[at].end, at < plan.tags.size() ? plan.tags[at] : tools::PieceTags(),
                        at + 1 < pieces.size()});
    }
    const std::vector<std::size_t> runs = tools::lossless_piece_runs(plan.source, cuts, codec, tools::DEFAULT_MAX_CHARS);
    std::vector<double> spans;
    std::size_t first = 0;
    for (const std::size_t size : runs) {
        spans.push_back(pieces[first + size - 1].end - pieces[first].start);
        first += size;
    }
    MediaTally tally(job.reporter, std::move(spans));
    report_pieces(job.reporter, 0, outcome.planned);
    std::size_t from = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const std::size_t size = runs[r];
        if (job.stop.stop_requested()) {
            outcome.status = Status::Stopped;
            return;
        }
        const std::vector<tools::CutSpan> run(cuts.begin() + static_cast<std::ptrdiff_t>(from),
                                              cuts.begin() + static_cast<std::ptrdiff_t>(from + size));
        tools::run_ffmpeg_lossless_pieces(
            *job.runner, plan.source, run, codec, job.stop,
            [&](std::size_t k) {
                outcome.written << plan.names[static_cast<qsizetype>(from + k)];
                ++outcome.pieces;
                report_pieces(job.reporter, outcome.pieces, outcome.planned);
                if (outcome.pieces < count)
                    count_step(job);
            },
            tally.clock(r), job.reporter);
        tally.finish(r);
        from += size;
        if (outcome.pieces < static_cast<std::int64_t>(from)) {
            outcome.status = Status::Stopped; // the fallback stopped between its cuts
            return;
        }
    }
}


// The segment muxer's fixed-seconds run goes on until the source's media
// ends: when that comes far before the known end of the window, the
// source holds less than its header says (a truncated download).
void check_fixed_run_reached_end(const TrimWindow &window, const std::vector<tools::ListedPiece> *listed)
{
    if (!window.length || !listed || listed->empty())
        return;
    constexpr double SLACK = 1.0;
    constexpr double SLACK_SHARE = 0.02;
    const double covered = listed->back().end - window.start;
    if (*window.length - covered > std::max(SLACK, *window.length * SLACK_SHARE)) {
        throw Error(QCoreApplication::translate("Split", "片段只写到 %1 秒，应到约 %2 秒（源文件的内容可能不完整）")
                        .arg(fixed_text(covered, 3), fixed_text(*window.length, 3)));
    }
}

// Without a length read beforehand, the tool's own reading of the
// source's header is the only word that it ends early.
void check_source_held_its_length(const tools::EndOfSource &end, const TrimWindow &window,
                                  const std::vector<tools::ListedPiece> *listed)
{
    if (!end.cut_short)
        return;
    const double covered = listed && !listed->empty() ? listed->back().end - window.start : 0.0;
    throw Error(QCoreApplication::translate("Split", "片段只写到 %1 秒，ffmpeg 报告：%2（源文件的内容可能不完整）")
                    .arg(fixed_text(covered, 3), *end.cut_short));
}

// The piece the source's media ran out in holds what was there: less than
// half its planned length (and more than a few frames short), it is no
// whole piece, and it goes. `boundaries`: the planned cuts in seconds of
// the window; none for fixed seconds, whose pieces are `interval` long.
constexpr double CUT_OFF_SHARE = 0.5;
constexpr double CUT_OFF_SLACK = 0.1;

void leave_out_piece_cut_off(FileOutcome &outcome, std::vector<tools::ListedPiece> *listed, const TrimWindow &window,
                             const std::vector<double> *boundaries, double interval, const QString &out_dir,
                             const FileJob &job)
{
    if (!listed || listed->empty() || outcome.written.isEmpty() || outcome.pieces != outcome.written.size())
        return;
    const tools::ListedPiece &last = listed->back();
    const double start = last.start - window.start;
    double planned = interval;
    if (boundaries) {
        planned = window.length.value_or(last.end - window.start) - start;
        // On video the piece began at a keyframe after its cut: the next
        // cut after that start ends it at the least.
        for (const double at : *boundaries) {
            if (at > start + tools::SEGMENT_TIME_DELTA) {
                planned = at - start;
                break;
            }
        }
    }
    const double held = last.end - last.start;
    if (!(held < planned * CUT_OFF_SHARE && planned - held > CUT_OFF_SLACK))
        return;
    job.outputs->at(out_dir).remove(outcome.written.back());
    outcome.written.removeLast();
    --outcome.pieces;
    listed->pop_back();
}

// A dry run writes nothing, yet tells how many pieces the run writes: those
// of the window, the last one left out by the rule of the run.
std::int64_t dry_run_pieces(const steps::TargetPlan &plan)
{
    if (!plan.pieces.empty())
        return static_cast<std::int64_t>(plan.pieces.size());
    const TrimWindow window = compute_trim_window(tools::probe_duration_seconds(plan.target.path),
                                                  plan.settings.head, plan.settings.tail);
    if (!window.length || window.is_empty())
        return 0;
    std::vector<Segment> pieces = fast_plan_pieces(plan.chapters.plan, window);
    constexpr double WORTH_A_PROBE = 1.0;
    const double last = pieces.back().end - pieces.back().start;
    if (pieces.size() > 1 && last < WORTH_A_PROBE) {
        const tools::FrameFacts facts = tools::probe_frame_facts(plan.target.path);
        if (last < shortest_last_piece(facts.frame_seconds, facts.lead_in_seconds, std::nullopt))
            pieces.pop_back();
    }
    return static_cast<std::int64_t>(pieces.size());
}

} // namespace

// The pieces of a fast-mode plan as spans of the window, for sources that
// are cut one piece at a time.
std::vector<double> steps::window_cuts(const SplitPlan &plan, const TrimWindow &window)
{
    const double length = window.length.value_or(0.0);
    std::vector<double> cuts;
    if (plan.form == SplitPlan::Form::FixedInterval) {
        for (double at = plan.interval; at < length - tools::END_TOLERANCE; at += plan.interval)
            cuts.push_back(round6(at));
    } else {
        for (const double at : plan.boundaries) {
            if (at > 0.0 && at < length - tools::END_TOLERANCE)
                cuts.push_back(at);
        }
    }
    return cuts;
}

std::vector<Segment> steps::fast_plan_pieces(const SplitPlan &plan, const TrimWindow &window)
{
    std::vector<Segment> pieces;
    const double length = window.length.value_or(0.0);
    double start = 0.0;
    for (const double at : window_cuts(plan, window)) {
        pieces.push_back({window.start + start, window.start + at});
        start = at;
    }
    pieces.push_back({window.start + start, window.start + length});
    return pieces;
}

FileOutcome steps::run_fast(const TargetPlan &plan, const QString &out_dir, const FileJob &job,
                            std::vector<tools::ListedPiece> *listed)
{
    const SplitPlan &split = plan.chapters.plan;
    const TrimWindow &window = plan.window;
    const SourceName &name = plan.target.name;
    const tools::CopySource &source = plan.source;
    const QString pattern = native_join(out_dir, segment_pattern_name(plan.stem, name.extension));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    // One run, or batched runs, over the whole window, when its length is
    // known; FLAC counts its own cuts.
    std::optional<MediaTally> tally;
    if (!plan.by_cuts && window.length) {
        tally.emplace(job.reporter, std::vector<double>{*window.length});
        report_pieces(job.reporter, 0, static_cast<std::int64_t>(plan.pieces.size()));
    }
    const tools::MediaClock clock = tally ? tally->clock(0) : tools::MediaClock();
    // Fixed seconds on video hand the muxer their cuts when the end is
    // known: its own interval, counted from the keyframe before the head,
    // would cut again past the tail.
    const bool fixed = split.form == SplitPlan::Form::FixedInterval;
    const bool by_times = split.form == SplitPlan::Form::Boundaries || (fixed && plan.video && window.length);
    try {
        switch (split.form) {
        case SplitPlan::Form::Skip:
        case SplitPlan::Form::Segments:
            return skipped(job, *steps::nothing_to_cut_line(split, true, window.is_empty(), name));
        case SplitPlan::Form::FixedInterval:
            log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割，segment_time=%1s")
                         .arg(default_number_text(split.interval)));
            break;
        case SplitPlan::Form::Boundaries:
            if (plan.settings.split.method == SplitMethod::EqualParts) {
                log(job, QCoreApplication::translate("Split", "[极速] 均等份切割，parts=%1").arg(split.parts));
            } else if (plan.settings.split.method == SplitMethod::Chapters) {
                log(job, QCoreApplication::translate("Split", "[极速] 按章节切割，章节数=%1").arg(split.parts));
            } else if (plan.settings.split.method == SplitMethod::Cue) {
                log(job, QCoreApplication::translate("Split", "[极速] 按CUE分轨，音轨数=%1").arg(split.parts));
            } else if (split.interval > 0.0) {
                // Fixed seconds with its points moved to silences.
                log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割（对齐静音），每段约 %1s，边界数=%2")
                             .arg(default_number_text(split.interval))
                             .arg(split.boundaries.size()));
            } else {
                log(job, QCoreApplication::translate("Split", "[极速] 随机切割，范围=%1-%2s，边界数=%3")
                             .arg(default_number_text(split.min_seconds), default_number_text(split.max_seconds))
                             .arg(split.boundaries.size()));
            }
            break;
        }
        if (plan.by_cuts) {
            run_fast_by_cuts(plan, out_dir, outcome, job);
            if (outcome.status == Status::Stopped)
                return outcome;
        } else if (!by_times) {
            // The last piece is measured as the plan measures it: from its
            // planned cut, against the frames of the source. A plan that
            // knew the window's length left it out already, and said so.
            tools::EndOfSource end{plan.shortest_last, std::nullopt, std::nullopt, split.interval};
            if (!window.length) {
                end.shortest_of_source = [&plan] {
                    const tools::FrameFacts facts = tools::probe_frame_facts(plan.target.path);
                    return shortest_last_piece(facts.frame_seconds, facts.lead_in_seconds, std::nullopt);
                };
            }
            outcome.pieces = job.segment_seat.run_fixed_time(*job.runner, source, pattern, split.interval,
                                                             window.start, window.end, listed, &end, clock,
                                                             job.stop, job.reporter);
            if (job.runner->dry())
                outcome.pieces = dry_run_pieces(plan);
            add_numbered_names(outcome, pattern, 1, outcome.pieces);
            if (end.left_out && !window.length)
                log_short_last_piece(job, name, *end.left_out, end.shortest);
            if (outcome.pieces == 0) {
                outcome.status = Status::Skipped;
                return outcome;
            }
            try {
                check_fixed_run_reached_end(window, listed);
                check_source_held_its_length(end, window, listed);
            } catch (const Error &) {
                leave_out_piece_cut_off(outcome, listed, window, nullptr, split.interval, out_dir, job);
                throw;
            }
        } else {
            // The cuts as planned, which the muxer takes to its keyframes.
            const std::vector<double> boundaries = fixed ? window_cuts(split, window) : split.boundaries;
            const tools::SegmentRuns runs = tools::run_ffmpeg_segment_times_batched(
                *job.runner, source, pattern, boundaries, window.start, window.end, tools::DEFAULT_MAX_CHARS,
                tools::DEFAULT_MAX_POINTS, job.reporter, job.stop, &outcome.pieces, listed, clock);
            outcome.planned = runs.planned;
            add_numbered_names(outcome, pattern, 1, outcome.pieces);
            if (runs.stopped) {
                outcome.status = Status::Stopped;
                return outcome;
            }
            // Audio can be cut at every boundary; fewer pieces mean the
            // source ended early. Video is cut at keyframes, which may take
            // several boundaries at once (the notice above says so): its
            // pieces are checked against the plan once reconciled.
            try {
                if (!plan.video && outcome.pieces < runs.planned) {
                    throw Error(QCoreApplication::translate("Split", "只写出 %1 个片段，计划 %2 个（源文件的内容可能不完整）")
                                    .arg(outcome.pieces)
                                    .arg(runs.planned));
                }
                if (plan.video)
                    check_fixed_run_reached_end(window, listed);
            } catch (const Error &) {
                leave_out_piece_cut_off(outcome, listed, window, &boundaries, 0.0, out_dir, job);
                throw;
            }
        }
    } catch (const tools::NothingPastStart &) {
        // The head trim reaches past the end of the source: as in every
        // other mode, there is nothing to cut.
        return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(printable(name.file_name)));
    } catch (const EndedByStop &) {
        outcome.status = Status::Stopped;
        return outcome;
    } catch (const std::exception &failure) {
        rethrow_keeping(failure, outcome.pieces);
    }
    count_step(job);
    return outcome;
}

void steps::tag_fast_pieces(const TargetPlan &plan, const QString &out_dir, const std::vector<Segment> &written,
                            FileOutcome &outcome, const FileJob &job)
{
    if (!plan.tagging.on || outcome.written.isEmpty() || job.stop.stopped_at_once())
        return;
    const auto pieces = static_cast<std::size_t>(outcome.written.size());
    // Keyframes may merge a video's cuts: the pieces written are the count.
    const std::int64_t count = outcome.status == Status::Done
        ? static_cast<std::int64_t>(pieces)
        : std::max(outcome.planned, static_cast<std::int64_t>(pieces));
    // Without the muxer's list (a dry run) the pieces follow the plan's order.
    std::vector<Segment> spans = written;
    if (spans.size() != pieces) {
        spans.clear();
        for (std::size_t i = 0; i < pieces; ++i)
            spans.push_back(i < plan.pieces.size() ? plan.pieces[i] : Segment{});
    }
    const std::vector<tools::PieceTags> tags = tags_of_pieces(plan, spans, outcome.written, count);
    std::vector<tools::RetagPiece> retagged;
    for (std::size_t i = 0; i < pieces; ++i) {
        const QString path = native_join(out_dir, outcome.written[static_cast<qsizetype>(i)]);
        retagged.push_back({path, path, tags[i]});
    }
    try {
        job.segment_seat.retag(*job.runner, retagged);
    } catch (const EndedByStop &) {
        outcome.status = Status::Stopped;
    } catch (const std::exception &failure) {
        throw PartialFailure(QCoreApplication::translate("Split", "为片段写入标签失败，片段保持原样：%1")
                                 .arg(error_message(failure)),
                             outcome.pieces);
    }
}

} // namespace mirdavel::split
