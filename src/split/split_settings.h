#pragma once

#include "split/name_pattern.h"

#include <QString>

#include <cstdint>

namespace mirdavel::split {

// Chapters and Cue cut at marks: a file's chapters, or the tracks of its
// cue sheet. MaxSize cuts equal parts, as many as keep each piece under a
// size.
enum class SplitMethod { EqualParts, FixedSeconds, RandomSeconds, Chapters, Cue, MaxSize };

// Marks are cut where they are; snapping moves clock positions.
inline bool cuts_at_marks(SplitMethod method)
{
    return method == SplitMethod::Chapters || method == SplitMethod::Cue;
}

// Precise wins over fast when both are asked for.
enum class CuttingMode { Fast, Normal, Precise };

// The parts count. A typed count that is no whole number fails each file
// when its plan is made, with `error` as the message.
struct PartsCount {
    std::int64_t value = 2;
    QString error;
};

// Planned boundaries moved to the nearest pause: to the middle of the
// silence nearest to each within `radius` seconds, as silencedetect finds
// quiet below `threshold_db` for at least `min_silence` seconds.
struct SnapSettings {
    bool on = false;
    double radius = 5.0;
    double threshold_db = -35.0;
    double min_silence = 0.4;
};

// How a file is cut, in seconds.
struct SplitSettings {
    SplitMethod method = SplitMethod::EqualParts;
    PartsCount parts;
    double seconds = 10.0;
    double min_seconds = 5.0;
    double max_seconds = 15.0; // never below min_seconds
    bool keep_last = true;
    // The largest piece in bytes, for MaxSize.
    std::int64_t max_size = 25 * 1024 * 1024;
    SnapSettings snap;
};

// What processing a file (or a trim batch) reads when it starts.
struct FileSettings {
    // Absolute; empty when the outputs go beside each source.
    QString out_folder;
    CuttingMode mode = CuttingMode::Fast;
    SplitSettings split;
    double head = 0.0;
    double tail = 0.0;
    bool open_folder = true;
    // Write "<stem>_pieces.csv" beside each source's pieces.
    bool piece_report = false;
    // How the pieces are named; empty for each mode's own names.
    NamePattern name_pattern;
    // Tag each piece with its track number, title and album (not the
    // trimmed files of a trim batch, which are no pieces).
    bool piece_tags = true;
};

} // namespace mirdavel::split
