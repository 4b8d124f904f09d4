#pragma once

#include "split/silence_snap.h"
#include "split/split_plan.h"
#include "split/split_settings.h"
#include "tools/command_lines.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirdavel::split {

// What processing a file would cut, and under which names, as a job plans
// it: the same plan, made by the same code, without a cut.
struct FilePlan {
    QString source;
    // The stem the set's pieces are named by (a twin's " (2)" included).
    QString stem;
    std::optional<double> duration;
    SplitMethod method = SplitMethod::EqualParts;
    CuttingMode mode = CuttingMode::Fast;
    TrimWindow window;
    // The pieces in source seconds as they will be written, in order, and
    // their names. In fast mode on video they begin at the keyframes the
    // segment muxer cuts at, and cuts that keyframes merge are left out.
    std::vector<Segment> pieces;
    QStringList names;
    // The tags each piece is written with; empty with tags off.
    std::vector<tools::PieceTags> tags;
    // Cut points moved to a silence, from where they were planned.
    std::vector<BoundaryMove> moves;
    // A cut at chapters: the title of each piece's chapter.
    std::vector<QString> titles;
    // Fast mode on video: where each piece begins, at its keyframe.
    std::optional<std::vector<double>> keyframe_starts;
    // The files of this source's earlier set, which the new set moves to
    // the trash.
    QStringList replaced;
    // The "[跳过]" line of a file with nothing to cut.
    QString skipped;
    // The message of a file that could not be planned.
    QString error;
};

// Where a stream copy of video begins: at the keyframe at or before the
// window's start.
double copy_origin(double window_start, const std::vector<double> &keyframes);

// The pieces the segment muxer writes of a stream copy of video, in source
// seconds: its input starts at the copy's origin and ends at `end`, and it
// measures its cut times (`cuts`, seconds from the origin) from there,
// cutting at the first keyframe that reaches each time (within
// `time_delta`), one cut per keyframe, none at or after the end. Cuts
// that find no keyframe fall away, and their pieces with them.
std::vector<Segment> keyframe_true_pieces(double window_start, const std::vector<double> &cuts, double end,
                                          const std::vector<double> &keyframes, double time_delta);

// The starts of those pieces, for planned `pieces` in source seconds.
std::vector<double> keyframe_bound_starts(const std::vector<Segment> &pieces, double window_start,
                                          const std::vector<double> &keyframes, double time_delta);

} // namespace mirdavel::split
