#pragma once

#include "split/split_settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace mirdavel::split {

// The span of a source left after head and tail trimming, in source seconds.
struct TrimWindow {
    double start = 0.0;
    std::optional<double> end;    // none when no positive duration is known
    std::optional<double> length; // end - start, none together with end

    bool is_empty() const { return length && *length == 0.0; }
};

TrimWindow compute_trim_window(std::optional<double> duration, double head, double tail);

struct Segment {
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const Segment &, const Segment &) = default;
};

struct SplitPlan {
    enum class Form {
        Skip,          // fast mode, empty window: the file is not cut
        FixedInterval, // fast mode, fixed seconds: `interval` for the segment muxer
        Boundaries,    // fast mode, equal parts or random: `boundaries` from the trim start
        Segments,      // normal and precise mode: `segments` in source seconds
    };

    Form form = Form::Skip;
    double interval = 0.0;
    std::vector<double> boundaries;
    std::vector<Segment> segments;
    // For the log lines of the boundary forms.
    std::int64_t parts = 0;
    double min_seconds = 0.0;
    double max_seconds = 0.0;
    // Per piece, in order: whether its start was moved to a silence. Empty
    // when no boundary was moved.
    std::vector<char> snapped;
};

// A plan that cannot advance or would cut absurdly many pieces is refused
// before memory is spent on it; the file then fails with the message.
// Pieces shorter than `min_piece_seconds` (but for the last, which only
// takes what is left) hold next to nothing and are refused too.
// A fixed or maximum random length beyond `max_piece_seconds` (100 days) is
// a slip: no file lasts that long, and not far beyond it ffmpeg cannot read
// the time at all.
struct PlanLimits {
    std::int64_t max_pieces = 100'000;
    double min_piece_seconds = 0.05;
    double max_piece_seconds = 8'640'000.0;
};

SplitPlan build_split_plan(bool fast, const SplitSettings &settings, const TrimWindow &window,
                           const PlanLimits &limits = {});

// The plan's guards on the values it reads, whatever the window: a job
// checks them before it starts, so a value every file would fail on is
// refused once. The guards that depend on a file's length stay in the plan.
// A fixed interval must move the cutting position forward.
bool interval_advances(double interval);
// A random range must be finite with a maximum above 0 (the minimum is
// never below 0 once read, and the maximum never below the minimum).
bool random_range_usable(double min_seconds, double max_seconds);
// A length that a piece of fixed or at most random length may have: not
// under the plan's shortest piece.
bool piece_length_usable(double seconds, const PlanLimits &limits = {});
// Nor above the plan's longest piece.
bool piece_length_within_limit(double seconds, const PlanLimits &limits = {});

// The shortest last piece worth writing: one frame of what is written
// past the delay the source's encoder left at its start (an MP3 counts
// that delay, and the padding after its sound, in its length). A copy
// writes the source's frames; a re-encoding into AAC (`aac_rate`, the
// output's sample rate) at least one AAC frame of 1024 samples. A source
// whose frames could not be read gets a frame of UNKNOWN_FRAME_SECONDS.
inline constexpr double UNKNOWN_FRAME_SECONDS = 0.05;
double shortest_last_piece(std::optional<double> frame_seconds, double lead_in_seconds,
                           std::optional<int> aac_rate);

} // namespace mirdavel::split
