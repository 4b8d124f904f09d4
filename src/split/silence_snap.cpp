/*
 * Moves the cuts of a split plan to nearby silences. cut_points() lists the cuts in source
 * seconds, snap_to_silences() picks a new place for each, and apply_snap() writes the moved ones
 * back. snap_plan() does this with silences it is given; snap_plan_to_file() scans the file for
 * them and logs the result. Points are matched to boundaries or segments by index, so the plan
 * must not change between listing and writing back.
 */
#include "split/silence_snap.h"

#include "common/number_text.h"
#include "tools/batched_split.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mirdavel::split {

namespace {

// A move shorter than this leaves the boundary where it was.
constexpr double SAME_POINT = 0.000001;

// The moves a log line names before it only counts the rest.
constexpr std::size_t MOVES_SHOWN = 20;

double distance_to(const tools::Silence &silence, double at)
{
    if (at < silence.start)
        return silence.start - at;
    if (at > silence.end)
        return at - silence.end;
    return 0.0;
}

struct Candidate {
    double distance = 0.0;
    double target = 0.0;
};

// The silences within reach of `at`, nearest first, each with the point a
// boundary would move to.
std::vector<Candidate> candidates(const std::vector<tools::Silence> &silences, double at,
                                  double radius)
{
    std::vector<Candidate> found;
    // Silences come in order and do not overlap, so their ends ascend too.
    auto it = std::lower_bound(silences.begin(), silences.end(), at - radius,
                               [](const tools::Silence &s, double value) { return s.end < value; });
    // The search starts at the first silence that does not end before the reach and stops at the
    // first that begins after it.
    for (; it != silences.end() && it->start <= at + radius; ++it) {
        const double distance = distance_to(*it, at);
        if (distance > radius)
            continue;
        // The aim is the middle of the silence, held within both the silence and the reach. For a
        // cut at 60 with radius 2 and a silence from 61 to 67, the middle 64 is out of reach, so
        // the target is 62.
        const double middle = (it->start + it->end) / 2.0;
        const double low = std::max(it->start, at - radius);
        const double high = std::min(it->end, at + radius);
        found.push_back({distance, std::clamp(middle, low, high)});
    }
    // Stable, so of two silences equally far away the earlier one is tried first.
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate &a, const Candidate &b) { return a.distance < b.distance; });
    return found;
}

} // namespace

SnappedBoundaries snap_to_silences(const std::vector<double> &boundaries,
                                   const std::vector<tools::Silence> &silences,
                                   const TrimWindow &window, double radius, double shortest_piece)
{
    SnappedBoundaries result{boundaries, std::vector<char>(boundaries.size(), 0)};
    // Written as a negation so that a NaN radius also leaves the boundaries alone.
    if (!(radius > 0.0) || silences.empty())
        return result;
    const double window_end = window.end.value_or(std::numeric_limits<double>::infinity());
    double previous = window.start;
    for (std::size_t i = 0; i < boundaries.size(); ++i) {
        const double at = boundaries[i];
        const double next = i + 1 < boundaries.size() ? boundaries[i + 1] : window_end;
        // The lower limit counts from where the previous cut ended up, the upper one from where
        // the next cut still stands. With cuts at 60 and 120 and a shortest piece of 5, the first
        // may go up to 115; if it moves to 62, the second may not go below 67.
        const double lowest = previous + shortest_piece;
        const double highest = std::min(next, window_end) - shortest_piece;
        for (const Candidate &candidate : candidates(silences, at, radius)) {
            // Rounded before the limits are tested, so that the value checked is the value stored.
            const double target = round6(candidate.target);
            if (target < lowest || target > highest)
                continue;
            // The nearest silence that fits settles the cut, even if it moves it by next to
            // nothing; the cut is then not marked as moved. A target outside the limits only
            // passes the choice to the next nearest, and if none fits the cut stays.
            if (std::abs(target - at) > SAME_POINT) {
                result.boundaries[i] = target;
                result.moved[i] = 1;
            }
            break;
        }
        previous = result.boundaries[i];
    }
    return result;
}

namespace {

// The plan's cut points in source seconds. A fixed-interval plan becomes a
// boundary list first: the segment muxer's own interval cannot bend to a
// pause.
std::vector<double> cut_points(SplitPlan &plan, const TrimWindow &window)
{
    std::vector<double> points;
    switch (plan.form) {
    case SplitPlan::Form::Skip:
        break;
    case SplitPlan::Form::FixedInterval: {
        const double length = window.length.value_or(0.0);
        plan.boundaries.clear();
        // An interval of 60 over 180 seconds gives cuts at 60 and 120; one at the very end would
        // leave an empty piece. The interval must be above zero for the loop to advance.
        for (double at = plan.interval; at < length - tools::END_TOLERANCE; at += plan.interval)
            plan.boundaries.push_back(round6(at));
        plan.form = SplitPlan::Form::Boundaries;
        // The new list is relative to the window start, just as the next case expects.
        [[fallthrough]];
    }
    case SplitPlan::Form::Boundaries:
        // Boundaries count from the window start and silences from the start of the source. With a
        // window from 10, a boundary at 60 becomes the point 70; apply_snap() subtracts the start
        // again.
        for (const double at : plan.boundaries)
            points.push_back(round6(window.start + at));
        break;
    case SplitPlan::Form::Segments:
        // Segment ends are already in source seconds. Only the last can be left out, so point i is
        // the end of segment i, which apply_snap() relies on.
        for (std::size_t i = 0; i < plan.segments.size(); ++i) {
            const double end = plan.segments[i].end;
            // The window's end is no cut; the end of a last whole piece
            // before it (a short rest left out) is.
            if (i + 1 < plan.segments.size() || !window.end || end < *window.end - SAME_POINT)
                points.push_back(end);
        }
        break;
    }
    return points;
}

PlanSnap apply_snap(SplitPlan &plan, const TrimWindow &window, const std::vector<double> &points,
                    const std::vector<tools::Silence> &silences, const SnapSettings &snap)
{
    // The plan minimum comes from a default PlanLimits, so a longer min_silence is the only
    // setting here that raises it.
    const double shortest = std::max(snap.min_silence, PlanLimits{}.min_piece_seconds);
    const SnappedBoundaries snapped = snap_to_silences(points, silences, window, snap.radius, shortest);
    PlanSnap result;
    result.points = points.size();
    for (std::size_t i = 0; i < points.size(); ++i) {
        if (snapped.moved[i])
            result.moves.push_back({points[i], snapped.boundaries[i]});
    }
    // Without a move the plan's cuts and its snapped flags stay as they were, but the number of
    // points is still reported.
    if (result.moves.empty())
        return result;

    std::size_t pieces = 0;
    if (plan.form == SplitPlan::Form::Boundaries) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (snapped.moved[i])
                plan.boundaries[i] = round6(snapped.boundaries[i] - window.start);
        }
        pieces = plan.boundaries.size() + 1;
    } else {
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (!snapped.moved[i])
                continue;
            // The end and the following start move together, so that no audio is lost or repeated
            // at the cut.
            plan.segments[i].end = snapped.boundaries[i];
            if (i + 1 < plan.segments.size())
                plan.segments[i + 1].start = snapped.boundaries[i];
        }
        pieces = plan.segments.size();
    }
    // A flag belongs to the piece that begins at a moved cut. With three pieces and only the
    // second cut moved, the flags are 0, 0, 1. The first piece begins at no cut, and a point at
    // the end of the last piece has no piece after it.
    plan.snapped.assign(pieces, 0);
    for (std::size_t i = 0; i < points.size() && i + 1 < pieces; ++i)
        plan.snapped[i + 1] = snapped.moved[i];
    return result;
}

} // namespace

PlanSnap snap_plan(SplitPlan &plan, const TrimWindow &window,
                   const std::vector<tools::Silence> &silences, const SnapSettings &snap)
{
    // Has to run first: it may turn a fixed interval into the boundary list that apply_snap() then
    // edits.
    const std::vector<double> points = cut_points(plan, window);
    return apply_snap(plan, window, points, silences, snap);
}

std::vector<BoundaryMove> snap_plan_to_file(SplitPlan &plan, const QString &file_path, const QString &display_name,
                       const TrimWindow &window, std::optional<double> duration,
                       const SnapSettings &snap, Reporter *reporter)
{
    const std::vector<double> points = cut_points(plan, window);
    // A plan without cuts returns before the scan, and nothing is logged.
    if (points.empty())
        return {};
    const std::optional<std::vector<tools::Silence>> silences =
        tools::scan_silences(file_path, {snap.threshold_db, snap.min_silence}, duration);
    // No value means there was no audio to scan, unlike an empty list, which goes on and is logged
    // as zero silences. A fixed-interval plan is a boundary list by now and keeps its unmoved
    // cuts.
    if (!silences) {
        report_log(reporter, QCoreApplication::translate("Split", "[提示] %1 没有音频流，无法对齐静音，按原切点切割")
                                 .arg(display_name));
        return {};
    }
    const PlanSnap snapped = apply_snap(plan, window, points, *silences, snap);
    const std::vector<BoundaryMove> &moves = snapped.moves;

    QStringList shown;
    // With 25 moves the line gives the count 25 but names the first 20.
    for (std::size_t i = 0; i < moves.size() && i < MOVES_SHOWN; ++i)
        shown << QStringLiteral("%1→%2").arg(fixed_text(moves[i].from, 3), fixed_text(moves[i].to, 3));
    QString line = QCoreApplication::translate("Split", "[对齐静音] %1：检测到 %2 段静音，%3 个切点中 %4 个移到了静音处")
                       .arg(display_name)
                       .arg(silences->size())
                       .arg(snapped.points)
                       .arg(moves.size());
    if (!shown.isEmpty()) {
        line += QCoreApplication::translate("Split", "：%1").arg(shown.join(QStringLiteral("，")));
        if (moves.size() > MOVES_SHOWN)
            line += QCoreApplication::translate("Split", " 等");
    }
    report_log(reporter, line);
    return moves;
}

} // namespace mirdavel::split
