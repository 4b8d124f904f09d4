#include "split/target_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/media_tally.h"
#include "tools/probes.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cmath>
#include <limits>

namespace mirdavel::split::steps {

using platform::native_join;
using Status = FileOutcome::Status;

namespace {

// How far a stream copy of sound may begin a piece from its plan: the
// copy cuts between packets, and the segment muxer's list times a packet
// by its start.
constexpr double SOUND_COPY_TOLERANCE = 0.25;
// The segment muxer's list times a piece of video by its first packet,
// which may come frames after its keyframe (the delay B-frames need).
constexpr double VIDEO_LIST_TOLERANCE = 0.05;
// The list's times of a copy of video may be shifted as a whole from the
// source's (a shift that keeps the sound's priming above zero).
constexpr double VIDEO_KEYFRAME_TOLERANCE = 0.15;

QString span_text(double start, double end)
{
    return QStringLiteral("%1–%2").arg(fixed_text(start, 3), fixed_text(end, 3));
}

[[noreturn]] void missed_plan(std::size_t index, const Segment &planned, const Segment &written, std::int64_t kept)
{
    throw PartialFailure(QCoreApplication::translate("Split", "第 %1 个片段写出的是 %2 秒，计划是 %3 秒")
                             .arg(index + 1)
                             .arg(span_text(written.start, written.end), span_text(planned.start, planned.end)),
                         kept);
}

// Where the segment muxer cut piece `index` (from 1): its cut times count
// from where its input began.
double due_cut(const TargetPlan &plan, std::size_t index)
{
    const SplitPlan &split = plan.chapters.plan;
    if (split.form == SplitPlan::Form::FixedInterval && !plan.window.length)
        return static_cast<double>(index) * split.interval;
    if (index >= plan.pieces.size())
        return std::numeric_limits<double>::infinity();
    return plan.pieces[index].start - plan.window.start;
}

// The pieces written, checked against the plan. Where the plan holds the
// pieces as they are written (sound; video with its keyframes read), piece
// for piece within the list's reach. Where keyframes decide, each piece of
// video begins at or after its cut. None begins at or after the end of the
// window (a tail kept out).
void check_written(const TargetPlan &plan, double origin, const std::vector<Segment> &written, std::int64_t kept)
{
    const TrimWindow &window = plan.window;
    const bool open_count = plan.chapters.plan.form == SplitPlan::Form::FixedInterval && !window.length;
    const double reach = plan.video ? VIDEO_KEYFRAME_TOLERANCE : SOUND_COPY_TOLERANCE;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Segment &piece = written[i];
        if (window.end && piece.start >= *window.end)
            missed_plan(i, {*window.end, *window.end}, piece, kept);
        if (!plan.keyframes_decide) {
            if (i < plan.pieces.size() && std::abs(piece.start - plan.pieces[i].start) > reach)
                missed_plan(i, plan.pieces[i], piece, kept);
            continue;
        }
        if (i == 0)
            continue;
        if (!open_count && i >= plan.pieces.size())
            missed_plan(i, {*window.end, *window.end}, piece, kept);
        const double due = origin + due_cut(plan, i) - tools::SEGMENT_TIME_DELTA - VIDEO_LIST_TOLERANCE;
        if (piece.start < due || piece.start <= written[i - 1].start) {
            const Segment planned{origin + due_cut(plan, i),
                                  i + 1 < plan.pieces.size() ? origin + due_cut(plan, i + 1) : window.end.value_or(0.0)};
            missed_plan(i, planned, piece, kept);
        }
    }
    // The keyframes said how many pieces the muxer writes.
    if (plan.video && !plan.keyframes_decide && written.size() < plan.pieces.size()) {
        throw PartialFailure(QCoreApplication::translate("Split", "只写出 %1 个片段，计划 %2 个（源文件的内容可能不完整）")
                                 .arg(written.size())
                                 .arg(plan.pieces.size()),
                             kept);
    }
}

} // namespace

void reconcile_fast_pieces(const TargetPlan &plan, const PieceNaming &naming, const QString &out_dir,
                           FileOutcome &outcome, std::vector<tools::ListedPiece> &listed,
                           std::vector<Segment> &written, const FileJob &job)
{
    const auto count = static_cast<std::size_t>(outcome.written.size());
    const TrimWindow &window = plan.window;
    written.clear();
    if (plan.by_cuts) {
        written.assign(plan.pieces.begin(), plan.pieces.begin() + static_cast<std::ptrdiff_t>(count));
        return;
    }
    if (listed.size() == count) {
        // The muxer's list counts from where its input began: on video the
        // keyframe at or before the window's start.
        double origin = window.start;
        if (plan.video && !plan.keyframes_decide && !plan.pieces.empty())
            origin = plan.pieces.front().start;
        else if (plan.video && window.start > 0.0)
            origin = tools::probe_copy_origin(plan.target.path, window.start);
        for (tools::ListedPiece &piece : listed) {
            piece.start = origin + (piece.start - window.start);
            piece.end = origin + (piece.end - window.start);
            written.push_back({piece.start, piece.end});
        }
        if (outcome.status == Status::Done)
            check_written(plan, origin, written, outcome.pieces);
        // The plan knew the pieces: they are as planned, within the list's
        // reach. Else the list tells where the keyframes took them.
        if (!plan.keyframes_decide && plan.pieces.size() >= count)
            written.assign(plan.pieces.begin(), plan.pieces.begin() + static_cast<std::ptrdiff_t>(count));
    } else if (plan.pieces.size() >= count) {
        // A dry run lists nothing: the plan.
        written.assign(plan.pieces.begin(), plan.pieces.begin() + static_cast<std::ptrdiff_t>(count));
    } else {
        for (std::size_t i = 0; i < count; ++i) {
            const double start = window.start + plan.chapters.plan.interval * static_cast<double>(i);
            written.push_back({start, start + plan.chapters.plan.interval});
        }
    }
    // Keyframes may have merged cuts: the pieces the muxer wrote are the plan.
    if (plan.video && outcome.status == Status::Done)
        outcome.planned = static_cast<std::int64_t>(count);
    QStringList names;
    try {
        names = piece_names(naming, plan.chapters, window, written, QFileInfo(outcome.written.first()).suffix(), true);
    } catch (const std::exception &failure) {
        rethrow_keeping(failure, outcome.pieces);
    }
    // A name that another piece of this run holds now would send that
    // piece to the trash.
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<qsizetype>(i);
        const qsizetype holder = outcome.written.indexOf(names[at]);
        if (holder >= 0 && holder != at) {
            throw PartialFailure(
                QCoreApplication::translate("Split", "名称模板让第 %1 个片段得名“%2”，与本次写出的另一片段的名称相同，本文件未完成命名")
                    .arg(i + 1)
                    .arg(printable(names[at])),
                outcome.pieces);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<qsizetype>(i);
        if (names[at] != outcome.written[at])
            job.outputs->at(out_dir).rename(outcome.written[at], names[at]);
        outcome.written[at] = names[at];
        if (i < listed.size())
            listed[i].path = native_join(out_dir, names[at]);
    }
}

CutResult carry_out(const TargetPlan &plan, const PieceNaming &naming, const QString &out_dir, const FileJob &job)
{
    CutResult result;
    FileOutcome &outcome = result.outcome;
    outcome.out_dir = out_dir;
    if (plan.stopped) {
        outcome.status = Status::Stopped;
        return result;
    }
    if (!plan.skipped.isEmpty()) {
        if (!plan.skip_logged)
            log(job, plan.skipped);
        outcome.status = Status::Skipped;
        return result;
    }
    result.snapped = plan.chapters.plan.snapped;
    if (!plan.fast) {
        outcome = run_segments(plan, out_dir, job);
        outcome.out_dir = out_dir;
        result.planned = plan.pieces;
        return result;
    }
    outcome = run_fast(plan, out_dir, job, &result.muxed);
    outcome.out_dir = out_dir;
    if (outcome.written.isEmpty())
        return result;
    reconcile_fast_pieces(plan, naming, out_dir, outcome, result.muxed, result.planned, job);
    if (!plan.by_cuts) {
        tag_fast_pieces(plan, out_dir, result.planned, outcome, job);
        if (outcome.status == Status::Done)
            report_pieces(job.reporter, outcome.pieces, outcome.planned > 0 ? outcome.planned : outcome.pieces);
    }
    if (!plan.video && !plan.pieces.empty())
        result.planned = plan.pieces;
    return result;
}

} // namespace mirdavel::split::steps
