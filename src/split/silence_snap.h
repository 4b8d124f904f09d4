#pragma once

#include "common/reporter.h"
#include "split/split_plan.h"
#include "split/split_settings.h"
#include "tools/silences.h"

#include <QString>

#include <optional>
#include <vector>

namespace mirdavel::split {

// Boundaries after the move, and which of them moved.
struct SnappedBoundaries {
    std::vector<double> boundaries;
    std::vector<char> moved;
};

// Moves each of the ascending `boundaries` (source seconds) to the silence
// nearest to it: the silence's middle when that lies within `radius`,
// otherwise its point nearest to that middle within reach. A silence that
// would leave a piece on either side shorter than `shortest_piece` (both
// neighbours are judged: the one before as moved, the one after as planned)
// gives way to the next nearest; a boundary that no silence can take stays.
// Nothing moves out of the trim window, and the order stays.
SnappedBoundaries snap_to_silences(const std::vector<double> &boundaries,
                                   const std::vector<tools::Silence> &silences,
                                   const TrimWindow &window, double radius, double shortest_piece);

// A boundary that moved, in source seconds.
struct BoundaryMove {
    double from = 0.0;
    double to = 0.0;
};

// How many cut points a plan had, and the moves among them in order.
struct PlanSnap {
    std::size_t points = 0;
    std::vector<BoundaryMove> moves;
};

// Moves the plan's cut points as above, each piece kept at least the
// minimum silence long, and keeps the plan consistent: a fixed-interval
// plan becomes a boundary list (the segment muxer then cuts at the moved
// points), segments follow their moved ends, and `snapped` tells which
// pieces begin at a moved point. The window's length must be known for a
// fast-mode plan.
PlanSnap snap_plan(SplitPlan &plan, const TrimWindow &window,
                                    const std::vector<tools::Silence> &silences,
                                    const SnapSettings &snap);

// Scans `file_path` for its silences (when the plan has a cut point at
// all) and snaps the plan to them, with one
// log line that names the moves, and gives the moves; a file without audio
// keeps its plan, with a "[提示]" line. A failed scan throws.
std::vector<BoundaryMove> snap_plan_to_file(SplitPlan &plan, const QString &file_path, const QString &display_name,
                       const TrimWindow &window, std::optional<double> duration,
                       const SnapSettings &snap, Reporter *reporter);

} // namespace mirdavel::split
