/*
 * Turns split settings and a trim window into a SplitPlan, or throws Error when the plan would
 * have too many or too short pieces. compute_trim_window comes first and its result goes to
 * build_split_plan, which lets fast_plan or segment_plan lay out the cuts and then checks the
 * piece lengths. Fast plans hold an interval or cut points counted from the window's start, while
 * segment plans hold start and end in source seconds. Positions are added up unrounded and rounded
 * to six decimals only when stored, so comparisons allow for EPSILON.
 */
#include "split/split_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "split/seeded_random.h"

#include <QCoreApplication>

#include <cmath>

namespace mirdavel::split {

namespace {

// Pieces closer than this to the window's end, or short of a whole piece by
// less than this, count as reaching it.
constexpr double EPSILON = 0.000001;

// max and min whose comparison with not-a-number is false, so a
// not-a-number in second place never wins.
double max_of(double a, double b) { return b > a ? b : a; }
double min_of(double a, double b) { return b < a ? b : a; }

QString count_text(double count)
{
    // Rounds up because a started piece is a piece: 2.3 is shown as 3. An infinite or not-a-number
    // count has no whole form and is shown as it is.
    return std::isfinite(count) ? fixed_text(std::ceil(count), 0) : default_number_text(count);
}

[[noreturn]] void refuse_too_many(double count, const PlanLimits &limits)
{
    throw Error(QCoreApplication::translate("Split", "切割段数过多：约 %1 段，超过单个文件的上限 %2 段，请增大每段秒数或减少份数")
                    .arg(count_text(count))
                    .arg(limits.max_pieces));
}

void check_piece_count(double count, const PlanLimits &limits)
{
    // Negated so that a not-a-number count, which fails every comparison, is refused as well.
    if (!(count <= static_cast<double>(limits.max_pieces)))
        refuse_too_many(count, limits);
}

// A fixed interval must move the cutting position forward.
void check_interval(double interval, std::optional<double> length, const PlanLimits &limits)
{
    // Comes before the division below, which needs an interval above 0.
    if (!interval_advances(interval)) {
        throw Error(QCoreApplication::translate("Split", "每段秒数必须大于 0（当前为 %1）")
                        .arg(default_number_text(interval)));
    }
    if (!piece_length_within_limit(interval, limits)) {
        throw Error(QCoreApplication::translate("Split", "每段秒数不能超过 %1 秒（当前为 %2）")
                        .arg(fixed_text(limits.max_piece_seconds, 0), default_number_text(interval)));
    }
    // With an unknown length only the interval itself can be judged.
    if (length)
        check_piece_count(*length / interval, limits);
}

// Every random piece is at most `mx` long, so the window needs at least
// length / mx of them.
void check_random_range(double mn, double mx, double length, const PlanLimits &limits)
{
    if (!random_range_usable(mn, mx)) {
        throw Error(QCoreApplication::translate("Split", "随机秒数范围无效（%1-%2），最大秒数必须是大于 0 的有限数")
                        .arg(default_number_text(mn), default_number_text(mx)));
    }
    if (!piece_length_within_limit(mx, limits)) {
        throw Error(QCoreApplication::translate("Split", "随机秒数范围无效（%1-%2），最大秒数不能超过 %3 秒")
                        .arg(default_number_text(mn), default_number_text(mx),
                             fixed_text(limits.max_piece_seconds, 0)));
    }
    check_piece_count(length / mx, limits);
}

// Every piece but the last (which takes what is left of the window) must
// hold something: a piece of a few milliseconds is an unreadable file.
void check_piece_lengths(const SplitPlan &plan, const TrimWindow &window, const PlanLimits &limits)
{
    const auto refuse = [&limits](std::size_t index, double seconds) {
        throw Error(QCoreApplication::translate("Split", "切割片段过短：第 %1 段约 %2 秒，短于 %3 秒的下限，请增大每段秒数或减少份数")
                        .arg(index + 1)
                        .arg(fixed_text(seconds, 3), fixed_text(limits.min_piece_seconds, 3)));
    };
    const double shortest = limits.min_piece_seconds;
    switch (plan.form) {
    case SplitPlan::Form::Skip:
        return;
    case SplitPlan::Form::FixedInterval:
        // A window no longer than the interval gives a single piece, which is the last one and so
        // exempt. An unknown length is taken as holding more than one.
        if (plan.interval < shortest - EPSILON && (!window.length || *window.length > plan.interval))
            refuse(0, plan.interval);
        return;
    case SplitPlan::Form::Boundaries: {
        // Without a length the boundaries were laid out over 0 seconds, so their distances say
        // nothing.
        if (!window.length)
            return;
        double previous = 0.0;
        for (std::size_t i = 0; i < plan.boundaries.size(); ++i) {
            // Distances are taken from the window's start at 0. Rounding to six decimals can make
            // a piece of just the shortest length look slightly shorter, hence the margin.
            if (plan.boundaries[i] - previous < shortest - EPSILON)
                refuse(i, plan.boundaries[i] - previous);
            previous = plan.boundaries[i];
        }
        return;
    }
    case SplitPlan::Form::Segments:
        // Written as i + 1 < size because size - 1 would wrap around for an empty list.
        for (std::size_t i = 0; i + 1 < plan.segments.size(); ++i) {
            const double seconds = plan.segments[i].end - plan.segments[i].start;
            if (seconds < shortest - EPSILON)
                refuse(i, seconds);
        }
        return;
    }
}

// The parts count, or the failure of a count that was no whole number.
std::int64_t parts_count(const PartsCount &parts)
{
    if (!parts.error.isEmpty())
        throw Error(parts.error);
    return parts.value;
}

// Pieces appended past the limit mean the position stopped advancing in a
// way the checks above could not foresee (a tiny length against a far start).
template <typename List>
void append_bounded(List &list, typename List::value_type value, const PlanLimits &limits)
{
    // Tested before appending, so the list never grows past the limit and a loop that makes no
    // headway ends in an error.
    if (static_cast<std::int64_t>(list.size()) >= limits.max_pieces)
        refuse_too_many(static_cast<double>(list.size()) + 1.0, limits);
    list.push_back(value);
}

SplitPlan fast_plan(const SplitSettings &settings, const TrimWindow &window,
                    const PlanLimits &limits)
{
    SplitPlan plan;
    // A known length of 0 means the trims left nothing; an unknown length goes on.
    if (window.length && !(*window.length > 0.0)) {
        plan.form = SplitPlan::Form::Skip;
        return plan;
    }
    if (settings.method == SplitMethod::FixedSeconds) {
        plan.form = SplitPlan::Form::FixedInterval;
        plan.interval = settings.seconds;
        check_interval(plan.interval, window.length, limits);
        return plan;
    }

    // An unknown length counts as 0: random seconds then give no cut points, and equal parts give
    // points one EPSILON apart.
    const double length = window.length.value_or(0.0);
    plan.form = SplitPlan::Form::Boundaries;
    if (settings.method == SplitMethod::EqualParts) {
        plan.parts = parts_count(settings.parts);
        check_piece_count(static_cast<double>(plan.parts), limits);
        const double step = max_of(EPSILON, length / static_cast<double>(plan.parts));
        plan.boundaries.reserve(static_cast<std::size_t>(plan.parts - 1));
        // Parts need one cut point fewer than their number: 10 seconds in 4 parts give 2.5, 5 and
        // 7.5. Multiplying instead of adding up the step keeps rounding errors from growing with
        // the part number.
        for (std::int64_t i = 1; i < plan.parts; ++i)
            plan.boundaries.push_back(round6(step * static_cast<double>(i)));
        return plan;
    }
    if (settings.method == SplitMethod::RandomSeconds) {
        const double mn = settings.min_seconds;
        const double mx = settings.max_seconds;
        double acc = 0.0;
        if (acc < length - EPSILON)
            check_random_range(mn, mx, length, limits);
        SeededRandom random = SeededRandom::for_split_plan();
        while (acc < length - EPSILON) {
            const double next = acc + random.uniform(mn, mx);
            // A point at or past the end is dropped, and the rest becomes the last piece. With
            // length 10 and draws of 4, 3 and 5 the points are 4 and 7, as 12 lies outside; the
            // pieces last 4, 3 and 3 seconds.
            if (next >= length - EPSILON)
                break;
            append_bounded(plan.boundaries, round6(next), limits);
            acc = next;
        }
        return plan;
    }
    // Any other method leaves with an empty boundary list.
    return plan;
}

SplitPlan segment_plan(const SplitSettings &settings, const TrimWindow &window,
                       const PlanLimits &limits)
{
    SplitPlan plan;
    plan.form = SplitPlan::Form::Segments;
    const double ws = window.start;
    // An unknown end makes the window empty, so no method below adds a segment.
    const double we = window.end.value_or(ws);
    const double w = max_of(0.0, we - ws);
    auto &segments = plan.segments;
    const bool keep_last = settings.keep_last;

    if (settings.method == SplitMethod::EqualParts) {
        plan.parts = parts_count(settings.parts);
        // Stands after parts_count, so an invalid count is reported even for an empty window.
        if (w == 0.0)
            return plan;
        check_piece_count(static_cast<double>(plan.parts), limits);
        const double step = max_of(EPSILON, w / static_cast<double>(plan.parts));
        segments.reserve(static_cast<std::size_t>(plan.parts));
        for (std::int64_t i = 0; i < plan.parts; ++i) {
            const double start = ws + static_cast<double>(i) * step;
            // The same expression gives the next segment's start, so neighbours meet without gap
            // or overlap. The cap keeps rounding from carrying the last end past the window.
            const double end = min_of(we, ws + static_cast<double>(i + 1) * step);
            segments.push_back({round6(start), round6(end)});
        }
        return plan;
    }
    if (settings.method == SplitMethod::FixedSeconds) {
        const double interval = settings.seconds;
        plan.interval = interval;
        double pos = ws;
        if (pos < we - EPSILON)
            check_interval(interval, w, limits);
        while (pos < we - EPSILON) {
            const double e = min_of(we, pos + interval);
            // Only a piece capped by the window's end can be this short. A window of 0 to 10 with
            // interval 4 gives 0-4 and 4-8, and 8-10 is added only with keep_last. The margin
            // saves a last piece that is short through rounding alone.
            if (!keep_last && e - pos < interval - EPSILON)
                break;
            append_bounded(segments, Segment{round6(pos), round6(e)}, limits);
            pos = e;
        }
        return plan;
    }
    if (settings.method == SplitMethod::RandomSeconds) {
        const double mn = settings.min_seconds;
        const double mx = settings.max_seconds;
        double pos = ws;
        if (pos < we - EPSILON)
            check_random_range(mn, mx, w, limits);
        SeededRandom random = SeededRandom::for_split_plan();
        while (pos < we - EPSILON) {
            const double e = min_of(we, pos + random.uniform(mn, mx));
            // The remainder is measured against the minimum, not against its draw. With a range of
            // 3 to 5 in a window of 0 to 10, a rest from 7 is kept at 3 seconds, while a rest from
            // 9 is dropped unless keep_last is set.
            if (!keep_last && e - pos < mn - EPSILON)
                break;
            append_bounded(segments, Segment{round6(pos), round6(e)}, limits);
            pos = e;
        }
        return plan;
    }
    return plan;
}

} // namespace

bool interval_advances(double interval) { return interval > 0.0; }

bool random_range_usable(double min_seconds, double max_seconds)
{
    return std::isfinite(min_seconds) && std::isfinite(max_seconds) && max_seconds > 0.0;
}

bool piece_length_usable(double seconds, const PlanLimits &limits)
{
    // Not-a-number passes this test; interval_advances and random_range_usable are the ones that
    // turn it down.
    return !(seconds < limits.min_piece_seconds - EPSILON);
}

double shortest_last_piece(std::optional<double> frame_seconds, double lead_in_seconds,
                           std::optional<int> aac_rate)
{
    constexpr double AAC_FRAME_SAMPLES = 1024.0;
    // A missing, zero or negative frame length falls back to the assumed one, so the result stays
    // above 0.
    double frame = frame_seconds && *frame_seconds > 0.0 ? *frame_seconds : UNKNOWN_FRAME_SECONDS;
    // The longer frame decides. At 48000 Hz an AAC frame lasts 1024 / 48000, about 0.0213 seconds,
    // so a source frame of 0.01 and a lead-in of 0.05 give about 0.0713.
    if (aac_rate && *aac_rate > 0)
        frame = max_of(frame, AAC_FRAME_SAMPLES / *aac_rate);
    return max_of(0.0, lead_in_seconds) + frame;
}

bool piece_length_within_limit(double seconds, const PlanLimits &limits)
{
    return seconds <= limits.max_piece_seconds;
}

TrimWindow compute_trim_window(std::optional<double> duration, double head, double tail)
{
    TrimWindow window;
    window.start = max_of(0.0, head);
    if (duration && *duration > 0.0) {
        // Negative trims count as 0. A duration of 100 with head 10 and tail 20 gives the window
        // 10 to 80, length 70. With an unknown duration only the start is set.
        double end = max_of(0.0, *duration - max_of(0.0, tail));
        // Trims that overlap collapse to an empty window at the start, never a negative length:
        // duration 30, head 20 and tail 15 give 20 to 20. A fast plan then becomes Skip, and a
        // segment plan stays empty.
        if (end < window.start)
            end = window.start;
        window.end = end;
        window.length = end - window.start;
    }
    return window;
}

SplitPlan build_split_plan(bool fast, const SplitSettings &settings, const TrimWindow &window,
                           const PlanLimits &limits)
{
    SplitPlan plan = fast ? fast_plan(settings, window, limits) : segment_plan(settings, window, limits);
    // Needs the finished layout, since how short a piece gets depends on the window and, for
    // random seconds, on the draws.
    check_piece_lengths(plan, window, limits);
    // The range is recorded only for random plans that cut; other plans keep the default values of
    // these fields.
    if (settings.method == SplitMethod::RandomSeconds && plan.form != SplitPlan::Form::Skip) {
        plan.min_seconds = settings.min_seconds;
        plan.max_seconds = settings.max_seconds;
    }
    return plan;
}

} // namespace mirdavel::split
