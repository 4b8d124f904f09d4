/*
 * Predicts where a stream copy of video will really be cut, from keyframe times alone. The
 * window's start is first moved back to a keyframe, the origin; each cut is then matched to a
 * keyframe in one forward pass, and the resulting starts become contiguous pieces. The keyframe
 * times must be in ascending order, since they are searched by bisection.
 */
#include "split/file_plan.h"

#include <algorithm>

namespace mirdavel::split {

double copy_origin(double window_start, const std::vector<double> &keyframes)
{
    // Seeking a copy lands on the keyframe at or before the position.
    const auto after_start = std::upper_bound(keyframes.begin(), keyframes.end(), window_start);
    // With keyframes 0, 5, 10, a window start of 7 gives 5; with none at or before it, the start
    // itself is kept.
    return after_start == keyframes.begin() ? window_start : *std::prev(after_start);
}

std::vector<Segment> keyframe_true_pieces(double window_start, const std::vector<double> &cuts, double end,
                                          const std::vector<double> &keyframes, double time_delta)
{
    const double origin = copy_origin(window_start, keyframes);
    std::vector<double> starts{origin};
    auto next = std::upper_bound(keyframes.begin(), keyframes.end(), origin);
    for (const double cut : cuts) {
        const double due = origin + cut - time_delta;
        next = std::find_if(next, keyframes.end(), [due](double at) { return at >= due; });
        // The input ends with the window: no cut after it.
        if (next == keyframes.end() || *next >= end)
            break;
        starts.push_back(*next);
        // Moving past the used keyframe keeps pieces from being empty: with origin 0, keyframes
        // 10, 20 and zero delta, cuts 8 and 9 land on 10 and 20.
        ++next;
    }
    std::vector<Segment> pieces;
    for (std::size_t i = 0; i < starts.size(); ++i)
        pieces.push_back({starts[i], i + 1 < starts.size() ? starts[i + 1] : end});
    return pieces;
}

std::vector<double> keyframe_bound_starts(const std::vector<Segment> &pieces, double window_start,
                                          const std::vector<double> &keyframes, double time_delta)
{
    if (pieces.empty())
        return {};
    std::vector<double> cuts;
    // The first piece needs no cut, as it begins at the origin.
    for (std::size_t i = 1; i < pieces.size(); ++i)
        cuts.push_back(pieces[i].start - window_start);
    std::vector<double> starts;
    for (const Segment &piece : keyframe_true_pieces(window_start, cuts, pieces.back().end, keyframes, time_delta))
        starts.push_back(piece.start);
    return starts;
}

} // namespace mirdavel::split
