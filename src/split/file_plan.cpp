#include "split/file_plan.h"

#include <algorithm>

namespace mirdavel::split {

std::vector<double> keyframe_bound_starts(const std::vector<Segment> &pieces, double window_start,
                                          const std::vector<double> &keyframes, double time_delta)
{
    std::vector<double> starts;
    if (pieces.empty())
        return starts;
    // Seeking a copy lands on the keyframe at or before the position.
    const auto after_start = std::upper_bound(keyframes.begin(), keyframes.end(), window_start);
    const double origin = after_start == keyframes.begin() ? window_start : *std::prev(after_start);
    starts.push_back(origin);
    auto next = after_start;
    for (std::size_t i = 1; i < pieces.size(); ++i) {
        const double due = origin + (pieces[i].start - window_start) - time_delta;
        next = std::find_if(next, keyframes.end(), [due](double at) { return at >= due; });
        // The input ends with the window: no cut after it.
        if (next == keyframes.end() || *next >= pieces.back().end)
            break;
        starts.push_back(*next);
        ++next;
    }
    return starts;
}

} // namespace mirdavel::split
