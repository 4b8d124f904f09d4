#include "split/file_steps.h"
#include "split/media_tally.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "tools/batched_split.h"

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

// FLAC is written by the FLAC encoder, so each piece's header holds its own
// length; the segment muxer would give every piece the header of the whole
// run. Fast mode then cuts one piece at a time, with its own names, each
// with its tags (`tags`, when given, in the pieces' order).
void run_fast_by_cuts(const tools::CopySource &source, const QString &pattern, const SplitPlan &plan,
                      const TrimWindow &window, FileOutcome &outcome, const FileJob &job,
                      const std::vector<tools::PieceTags> &tags)
{
    const std::vector<Segment> pieces = fast_plan_pieces(plan, window);
    outcome.planned = static_cast<std::int64_t>(pieces.size());
    if (job.reporter && pieces.size() > 1)
        job.reporter->raise_total(static_cast<std::int64_t>(pieces.size()) - 1);
    std::vector<double> spans;
    for (const Segment &piece : pieces)
        spans.push_back(piece.end - piece.start);
    MediaTally tally(job.reporter, std::move(spans));
    report_pieces(job.reporter, 0, outcome.planned);
    std::int64_t number = 0;
    for (const Segment &piece : pieces) {
        if (job.stop.stop_requested()) {
            outcome.status = Status::Stopped;
            return;
        }
        const auto at = static_cast<std::size_t>(number);
        ++number;
        const QString output = numbered_piece(pattern, number);
        tools::run_ffmpeg_cut(*job.runner, source, output, piece.start, piece.end, tally.clock(at),
                              at < tags.size() ? tags[at] : tools::PieceTags());
        tally.finish(at);
        outcome.written << QFileInfo(output).fileName();
        ++outcome.pieces;
        report_pieces(job.reporter, outcome.pieces, outcome.planned);
        if (number < static_cast<std::int64_t>(pieces.size()))
            count_step(job);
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

// The chapter of fast mode's piece `index`: the one its content starts in,
// by the segment muxer's list, with the muxer's slack. On video the muxer
// opens a piece at the first keyframe after each chapter start, so the
// n-th piece may begin chapters later than the n-th chapter; two pieces
// may then carry one title (their numbers tell them apart). Without the
// list (a dry run), the order.
std::size_t chapter_of_piece(std::size_t index, std::size_t pieces, const ChapterPlan &chapters,
                             const TrimWindow &window,
                             const std::vector<tools::ListedPiece> &listed)
{
    const std::size_t count = chapters.titles.size();
    if (listed.size() != pieces)
        return std::min(index, count - 1);
    constexpr double SLACK = 0.1;
    std::size_t chapter = 0;
    for (std::size_t k = 0; k < chapters.plan.boundaries.size(); ++k) {
        if (window.start + chapters.plan.boundaries[k] <= listed[index].start + SLACK)
            chapter = k + 1;
    }
    return std::min(chapter, count - 1);
}

std::optional<std::size_t> chapter_for_tags(std::size_t index, std::size_t pieces, const ChapterPlan &chapters,
                                            const TrimWindow &window, const std::vector<tools::ListedPiece> &listed)
{
    if (chapters.titles.empty())
        return std::nullopt;
    return chapter_of_piece(index, pieces, chapters, window, listed);
}

// The tags of pieces cut one at a time, by the names they will have once
// named (as the muxer's pieces are, by the plan).
std::vector<tools::PieceTags> planned_piece_tags(const QString &stem, const SourceName &name,
                                                 const TrimWindow &window, const SplitPlan &plan,
                                                 const ChapterPlan &chapters, const steps::PieceNaming &naming,
                                                 const PieceTagging &tagging)
{
    if (!tagging.on)
        return {};
    const std::vector<Segment> pieces = fast_plan_pieces(plan, window);
    const auto count = static_cast<std::int64_t>(pieces.size());
    QStringList names;
    if (naming.pattern.empty()) {
        names = steps::fast_piece_names(stem, name.extension, count, chapters, window);
    } else {
        steps::PieceNaming unclaimed = naming;
        unclaimed.set = nullptr;
        std::vector<steps::PieceFacts> facts;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            const std::optional<std::size_t> chapter = chapter_for_tags(i, pieces.size(), chapters, window, {});
            facts.push_back({pieces[i].start, pieces[i].end, chapter ? chapters.titles[*chapter] : QString()});
        }
        names = steps::pattern_names(unclaimed, facts, name.extension);
    }
    std::vector<tools::PieceTags> tags;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        tags.push_back(piece_tags(tagging, chapters, chapter_for_tags(i, pieces.size(), chapters, window, {}),
                                  static_cast<std::int64_t>(i), count, names[static_cast<qsizetype>(i)]));
    }
    return tags;
}

} // namespace

// The pieces of a fast-mode plan as spans of the window, for sources that
// are cut one piece at a time.
std::vector<Segment> steps::fast_plan_pieces(const SplitPlan &plan, const TrimWindow &window)
{
    std::vector<Segment> pieces;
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
    double start = 0.0;
    for (const double at : cuts) {
        pieces.push_back({window.start + start, window.start + at});
        start = at;
    }
    pieces.push_back({window.start + start, window.start + length});
    return pieces;
}

FileOutcome steps::run_fast(const tools::CopySource &source, const SourceName &name, const QString &stem,
                     const TrimWindow &window, const SplitPlan &plan, SplitMethod method, bool video,
                     const QString &out_dir, const FileJob &job,
                     std::vector<tools::ListedPiece> *listed, double shortest_last, bool by_cuts,
                     const ChapterPlan &chapters, const PieceNaming &naming, const PieceTagging &tagging)
{
    const QString pattern =
        native_join(out_dir, segment_pattern_name(stem, name.extension));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    const bool one_cut_per_piece = by_cuts;
    // One run, or batched runs, over the whole window, when its length is
    // known; FLAC counts its own cuts.
    std::optional<MediaTally> tally;
    std::int64_t planned_pieces = 0;
    if (!one_cut_per_piece && window.length && (plan.form == SplitPlan::Form::FixedInterval
                                                || plan.form == SplitPlan::Form::Boundaries)) {
        tally.emplace(job.reporter, std::vector<double>{*window.length});
        planned_pieces = static_cast<std::int64_t>(fast_plan_pieces(plan, window).size());
        report_pieces(job.reporter, 0, planned_pieces);
    }
    const tools::MediaClock clock = tally ? tally->clock(0) : tools::MediaClock();
    try {
        switch (plan.form) {
        case SplitPlan::Form::Skip:
        case SplitPlan::Form::Segments:
            return skipped(job, *steps::nothing_to_cut_line(plan, true, window.is_empty(), name));
        case SplitPlan::Form::FixedInterval:
            log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割，segment_time=%1s")
                         .arg(default_number_text(plan.interval)));
            if (one_cut_per_piece)
                break;
            {
                tools::EndOfSource end{shortest_last, std::nullopt, std::nullopt};
                outcome.pieces = job.segment_seat.run_fixed_time(*job.runner, source, pattern, plan.interval,
                                                                 window.start, window.end, listed, &end, clock);
                add_numbered_names(outcome, pattern, 1, outcome.pieces);
                if (end.left_out)
                    log_short_last_piece(job, name, *end.left_out, shortest_last);
                if (outcome.pieces == 0) {
                    outcome.status = Status::Skipped;
                    return outcome;
                }
                check_fixed_run_reached_end(window, listed);
                check_source_held_its_length(end, window, listed);
            }
            break;
        case SplitPlan::Form::Boundaries: {
            if (method == SplitMethod::EqualParts) {
                log(job, QCoreApplication::translate("Split", "[极速] 均等份切割，parts=%1").arg(plan.parts));
            } else if (method == SplitMethod::Chapters) {
                log(job, QCoreApplication::translate("Split", "[极速] 按章节切割，章节数=%1").arg(plan.parts));
            } else if (method == SplitMethod::Cue) {
                log(job, QCoreApplication::translate("Split", "[极速] 按CUE分轨，音轨数=%1").arg(plan.parts));
            } else if (plan.interval > 0.0) {
                // Fixed seconds with its points moved to silences.
                log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割（对齐静音），每段约 %1s，边界数=%2")
                             .arg(default_number_text(plan.interval))
                             .arg(plan.boundaries.size()));
            } else {
                log(job, QCoreApplication::translate("Split", "[极速] 随机切割，范围=%1-%2s，边界数=%3")
                             .arg(default_number_text(plan.min_seconds),
                                  default_number_text(plan.max_seconds))
                             .arg(plan.boundaries.size()));
            }
            if (one_cut_per_piece)
                break;
            const tools::SegmentRuns runs = tools::run_ffmpeg_segment_times_batched(
                *job.runner, source, pattern, plan.boundaries, window.start, window.end,
                tools::DEFAULT_MAX_CHARS, tools::DEFAULT_MAX_POINTS, job.reporter, job.stop,
                &outcome.pieces, listed, clock);
            outcome.planned = runs.planned;
            add_numbered_names(outcome, pattern, 1, outcome.pieces);
            if (runs.stopped) {
                outcome.status = Status::Stopped;
                return outcome;
            }
            // Audio can be cut at every boundary; fewer pieces mean the
            // source ended early. Video is cut at keyframes, which may take
            // several boundaries at once (the notice above says so).
            if (!video && outcome.pieces < runs.planned) {
                throw Error(QCoreApplication::translate("Split", "只写出 %1 个片段，计划 %2 个（源文件的内容可能不完整）")
                                .arg(outcome.pieces)
                                .arg(runs.planned));
            }
            break;
        }
        }
        if (one_cut_per_piece) {
            run_fast_by_cuts(source, pattern, plan, window, outcome, job,
                             planned_piece_tags(stem, name, window, plan, chapters, naming, tagging));
            if (outcome.status == Status::Stopped)
                return outcome;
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
    if (!one_cut_per_piece)
        report_pieces(job.reporter, outcome.pieces, planned_pieces > 0 ? planned_pieces : outcome.pieces);
    count_step(job);
    return outcome;
}


QStringList steps::fast_piece_names(const QString &stem, const QString &extension, std::int64_t count,
                                    const ChapterPlan &chapters, const TrimWindow &window)
{
    const QString pattern = segment_pattern_name(stem, extension);
    QStringList names;
    for (std::int64_t n = 1; n <= count; ++n) {
        const QString numbered = numbered_piece(pattern, n);
        if (chapters.titles.empty()) {
            names << numbered;
            continue;
        }
        const auto at = static_cast<std::size_t>(n - 1);
        names << chapter_piece_name(
            chapters, chapter_of_piece(at, static_cast<std::size_t>(count), chapters, window, {}), numbered, stem);
    }
    return names;
}

// Fast mode writes numbered pieces; each then gets its chapter's title.
void steps::name_fast_pieces_by_chapter(const QString &out_dir, const QString &stem, const ChapterPlan &chapters,
                                 const TrimWindow &window, FileOutcome &outcome,
                                 std::vector<tools::ListedPiece> &listed, const FileJob &job)
{
    if (chapters.titles.empty())
        return;
    const std::size_t pieces = static_cast<std::size_t>(outcome.written.size());
    QSet<QString> named;
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto at = static_cast<qsizetype>(i);
        const std::size_t chapter = chapter_of_piece(i, pieces, chapters, window, listed);
        QString titled = chapter_piece_name(chapters, chapter, outcome.written[at], stem);
        // Two pieces of one track (keyframes of a video merged its cuts)
        // keep the numbers the muxer gave them.
        if (named.contains(titled))
            titled = titled_piece_name(outcome.written[at], chapters.titles[chapter]);
        named.insert(titled);
        job.runner->rename_output(native_join(out_dir, outcome.written[at]), native_join(out_dir, titled));
        outcome.written[at] = titled;
        if (i < listed.size())
            listed[i].path = native_join(out_dir, titled);
    }
}

void steps::tag_fast_pieces(const QString &out_dir, const PieceTagging &tagging, const ChapterPlan &chapters,
                            const TrimWindow &window, FileOutcome &outcome,
                            const std::vector<tools::ListedPiece> &listed, const FileJob &job)
{
    if (!tagging.on || outcome.written.isEmpty() || job.stop.stopped_at_once())
        return;
    const auto pieces = static_cast<std::size_t>(outcome.written.size());
    // Keyframes may merge a video's cuts: the pieces written are the count.
    const std::int64_t count = outcome.status == Status::Done
        ? static_cast<std::int64_t>(pieces)
        : std::max(outcome.planned, static_cast<std::int64_t>(pieces));
    std::vector<tools::RetagPiece> retagged;
    for (std::size_t i = 0; i < pieces; ++i) {
        const QString &file = outcome.written[static_cast<qsizetype>(i)];
        const QString path = native_join(out_dir, file);
        retagged.push_back({path, path,
                            piece_tags(tagging, chapters, chapter_for_tags(i, pieces, chapters, window, listed),
                                       static_cast<std::int64_t>(i), count, file)});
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

void steps::name_fast_pieces_by_pattern(const QString &out_dir, const PieceNaming &naming,
                                        const ChapterPlan &chapters, const TrimWindow &window,
                                        const SplitPlan &plan, FileOutcome &outcome,
                                        std::vector<tools::ListedPiece> &listed, const FileJob &job)
{
    if (naming.pattern.empty() || outcome.written.isEmpty())
        return;
    // The muxer's list tells where each piece really begins and ends (on
    // video, at keyframes); without it (a dry run), the plan.
    const std::size_t pieces = static_cast<std::size_t>(outcome.written.size());
    std::vector<Segment> planned;
    if (window.length)
        planned = fast_plan_pieces(plan, window);
    std::vector<PieceFacts> facts;
    for (std::size_t i = 0; i < pieces; ++i) {
        PieceFacts piece;
        if (listed.size() == pieces) {
            piece.start = listed[i].start;
            piece.end = listed[i].end;
        } else if (planned.size() == pieces) {
            piece.start = planned[i].start;
            piece.end = planned[i].end;
        } else {
            piece.start = window.start + plan.interval * static_cast<double>(i);
            piece.end = piece.start + plan.interval;
        }
        if (!chapters.titles.empty())
            piece.title = chapters.titles[chapter_of_piece(i, pieces, chapters, window, listed)];
        facts.push_back(piece);
    }
    const QString extension = QFileInfo(outcome.written.first()).suffix();
    const QStringList names = pattern_names(naming, facts, extension);
    // A name that another piece of this run holds now would send that
    // piece to the trash.
    for (std::size_t i = 0; i < pieces; ++i) {
        const qsizetype holder = outcome.written.indexOf(names[static_cast<qsizetype>(i)]);
        if (holder >= 0 && holder != static_cast<qsizetype>(i)) {
            throw Error(QCoreApplication::translate("Split", "名称模板让第 %1 个片段得名“%2”，与本次写出的另一片段的名称相同，本文件未完成命名")
                            .arg(i + 1)
                            .arg(printable(names[static_cast<qsizetype>(i)])));
        }
    }
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto at = static_cast<qsizetype>(i);
        if (names[at] != outcome.written[at])
            job.runner->rename_output(native_join(out_dir, outcome.written[at]), native_join(out_dir, names[at]));
        outcome.written[at] = names[at];
        if (i < listed.size())
            listed[i].path = native_join(out_dir, names[at]);
    }
}

} // namespace mirdavel::split
