#include "jobs/estimate.h"

#include "split/chapter_plan.h"
#include "split/size_limit.h"
#include "split/split_plan.h"

#include <algorithm>
#include <cmath>
#include <exception>

namespace mirdavel::jobs {

namespace {

// Python's floor division of doubles, which differs from floor(a / b) where
// the quotient rounds up to a whole number (1 // 0.1 is 9).
double floor_divide(double a, double b)
{
    double mod = std::fmod(a, b);
    double div = (a - mod) / b;
    if (mod != 0.0) {
        if ((b < 0) != (mod < 0))
            div -= 1.0;
    }
    if (div == 0.0)
        return std::copysign(0.0, a / b);
    double floored = std::floor(div);
    if (div - floored > 0.5)
        floored += 1.0;
    return floored;
}

// A count from a double, saturated: absurd entries cannot overflow it.
std::int64_t whole_count(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double limit = 1e15;
    return static_cast<std::int64_t>(std::clamp(value, -limit, limit));
}

double at_least(double floor_value, double value)
{
    return value > floor_value ? value : floor_value;
}

// The pieces a file's chapters give within its trim window; none when they
// are unknown or give none (the file then fails and says why).
std::optional<std::int64_t> chapter_pieces(const split::ListedSource &listed, bool fast, double head,
                                           double tail)
{
    if (!listed.chapters)
        return std::nullopt;
    try {
        const split::TrimWindow window = split::compute_trim_window(listed.duration, head, tail);
        return static_cast<std::int64_t>(split::build_chapter_plan(fast, *listed.chapters, window).titles.size());
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::int64_t estimate_pieces(const split::FileSettings &settings, const split::ListedSource &listed)
{
    const split::SplitSettings &split = settings.split;
    // A sheet's audio is probed as it is cut: its tracks are the estimate.
    if (split.method == split::SplitMethod::Cue && listed.chapters && !listed.duration)
        return std::max<std::int64_t>(1, static_cast<std::int64_t>(listed.chapters->size()));
    if (split.method == split::SplitMethod::Chapters || split.method == split::SplitMethod::Cue)
        return chapter_pieces(listed, settings.mode == split::CuttingMode::Fast, settings.head, settings.tail)
            .value_or(1);
    if (!listed.duration || !(*listed.duration > 0.0))
        return 1;
    const double d = *listed.duration;
    switch (split.method) {
    case split::SplitMethod::EqualParts:
        return split.parts.error.isEmpty() ? split.parts.value : 2;
    case split::SplitMethod::FixedSeconds: {
        const double s = at_least(0.001, split.seconds);
        return whole_count(split.keep_last ? std::ceil(d / s) : floor_divide(d, s));
    }
    case split::SplitMethod::RandomSeconds: {
        const double lo = at_least(0.001, split.min_seconds);
        const double hi = at_least(lo, split.max_seconds);
        return std::max<std::int64_t>(1, whole_count(std::trunc(d / at_least(0.001, (lo + hi) / 2))));
    }
    case split::SplitMethod::MaxSize: {
        if (!listed.stamp)
            return 1;
        const split::TrimWindow window = split::compute_trim_window(d, settings.head, settings.tail);
        return split::pieces_for_size(window.length.value_or(d), d, listed.stamp->size, split.max_size);
    }
    case split::SplitMethod::Chapters:
    case split::SplitMethod::Cue:
        break;
    }
    return 1;
}

} // namespace mirdavel::jobs
