#pragma once

#include "split/silence_snap.h"
#include "split/split_plan.h"
#include "split/split_settings.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirdavel::split {

// What processing a file would cut, and under which names, as a job plans
// it: the same plan, made by the same code, without a cut.
struct FilePlan {
    QString source;
    std::optional<double> duration;
    SplitMethod method = SplitMethod::EqualParts;
    CuttingMode mode = CuttingMode::Fast;
    TrimWindow window;
    // The planned pieces in source seconds, in order, and the names the job
    // would give them.
    std::vector<Segment> pieces;
    QStringList names;
    // Cut points moved to a silence, from where they were planned.
    std::vector<BoundaryMove> moves;
    // A cut at chapters: the title of each piece's chapter.
    std::vector<QString> titles;
    // Fast mode on video: where the segment muxer really begins each piece
    // it writes (at keyframes; fewer than planned where cuts find none).
    std::optional<std::vector<double>> keyframe_starts;
    // The "[跳过]" line of a file with nothing to cut.
    QString skipped;
    // The message of a file that could not be planned.
    QString error;
};

// Where the segment muxer begins the pieces of a stream copy of video in
// fast mode: its input starts at the keyframe at or before the window's
// start, and the muxer measures its cut times from there, cutting at the
// first keyframe that reaches each time (within `time_delta`), one cut per
// keyframe. `pieces` are the planned pieces in source seconds.
std::vector<double> keyframe_bound_starts(const std::vector<Segment> &pieces, double window_start,
                                          const std::vector<double> &keyframes, double time_delta);

} // namespace mirdavel::split
