#pragma once

#include "common/stop_token.h"
#include "tools/command_lines.h"
#include "tools/tool_runs.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace mirdavel {
class Reporter;
}

namespace mirdavel::tools {

class Runner;

inline constexpr int DEFAULT_MAX_CHARS = 20000;
inline constexpr int DEFAULT_MAX_POINTS = 1000;
// A boundary must lie more than this before the end of the window.
inline constexpr double END_TOLERANCE = 1e-09;

// A stretch of the window cut by one segment run: offsets from the start
// position, and its boundaries in ascending order.
struct Batch {
    double start = 0.0;
    double end = 0.0;
    std::vector<double> times;
};

// Divides an ascending boundary list into batches whose boundary argument
// (relative to the batch start, six decimals, comma-joined) stays within
// `max_chars` characters and `max_points` boundaries.
std::vector<Batch> _chunk_times_by_limits(const std::vector<double> &times,
                                          int max_chars = DEFAULT_MAX_CHARS,
                                          int max_points = DEFAULT_MAX_POINTS);

// The pieces a batched split planned, and whether a stop ended it early.
struct SegmentRuns {
    std::int64_t planned = 0;
    bool stopped = false;
};

// Splits `src` at `times` (offsets from `ss`, in any order) with one segment
// run per batch, numbering the pieces consecutively from 1 as if one run had
// made them. A file without usable boundaries becomes one piece by the plain
// cut. Batch lines are logged to `reporter` when one is given. A stop ends
// it before its next batch; `written`, when given, counts the pieces of the
// runs that ended well, also when a later one fails; `listed`, when given,
// gets the pieces of its segment runs as the muxer listed them (a piece of
// the plain cut is not listed). `clock`, when given, is told how far past
// `ss` the runs have got, over all the batches.
SegmentRuns run_ffmpeg_segment_times_batched(const Runner &runner, const CopySource &src,
                                             const QString &out_pattern, std::vector<double> times,
                                             double ss = 0.0,
                                             std::optional<double> to_time = std::nullopt,
                                             int max_chars = DEFAULT_MAX_CHARS,
                                             int max_points = DEFAULT_MAX_POINTS,
                                             Reporter *reporter = nullptr, StopToken stop = {},
                                             std::int64_t *written = nullptr,
                                             std::vector<ListedPiece> *listed = nullptr,
                                             const MediaClock &clock = {});

} // namespace mirdavel::tools
