#pragma once

#include "split/split_settings.h"
#include "tools/chapters.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

// What the program knows of a source before it cuts it, and the decisions
// made from that: each made here once, for the lister and the file alike.
namespace mirdavel::split {

// A file's size and modification time, taken before it is probed: a source
// replaced or changed since then is probed again before it is cut.
struct FileStamp {
    qint64 size = -1;
    QDateTime modified;
    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};

FileStamp file_stamp(const QString &path);

// What the job's lister learned of a source.
struct ListedSource {
    ListedSource(std::optional<double> seconds = std::nullopt,
                 std::optional<FileStamp> probed_stamp = std::nullopt)
        : duration(seconds), stamp(std::move(probed_stamp))
    {
    }
    ListedSource(double seconds) : duration(seconds) {}

    std::optional<double> duration;
    // Whether it holds video, when the same probe could tell, and then the
    // tracks its stream copies leave out.
    std::optional<bool> has_video;
    std::vector<int> side_tracks;
    // Its chapters, when the job splits at chapters and the probe read them.
    std::optional<std::vector<tools::Chapter>> chapters;
    // The file as it was probed; none trusts the duration as it is.
    std::optional<FileStamp> stamp;
};

// Whether a source holds video: as its probe read the streams, and by its
// extension only where nothing was probed. Video is cut at keyframes in
// fast mode, and re-encoded into mp4 in precise mode.
bool is_video(const ListedSource &listed, const QString &extension);

// Whether cutting a source with these settings needs its duration: every
// plan but fast mode's fixed seconds to the end of the file does, and so do
// snapping (for its points), the piece report (for each piece's planned
// span) and fast mode's sources cut one piece at a time.
bool needs_duration(const FileSettings &settings, const QString &extension);

// Whether fast mode cuts a source of this extension by decoding it rather
// than with the segment muxer's copy: the lossless ones (FLAC, WAV, AIFF),
// whose pieces are then cut sample for sample where the plan says, each
// under its planned name with its tags.
bool fast_cuts_piece_by_piece(const FileSettings &settings, const QString &extension);

// Whether a source may share its segment run with other sources: fast
// mode's fixed seconds from the file's start to its end, planned without
// any probe of the file's own (the MOV family's copies ask for its side
// tracks first).
bool shares_segment_run(const FileSettings &settings, const QString &extension);

} // namespace mirdavel::split
