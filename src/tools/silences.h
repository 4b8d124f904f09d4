#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirdavel::tools {

// A stretch of a source that ffmpeg's silencedetect found quiet, in source
// seconds.
struct Silence {
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const Silence &, const Silence &) = default;
};

// What silencedetect listens for: quieter than `threshold_db` (dBFS) for at
// least `min_seconds`.
struct SilenceQuery {
    double threshold_db = -35.0;
    double min_seconds = 0.4;
};

// One decoding run of the audio alone (video, subtitles and data are not
// decoded) through silencedetect into the null muxer. silencedetect writes
// its findings at the "info" level only, so this run logs at that level;
// the periodic statistics stay off.
QStringList silence_scan_command(const QString &ffmpeg, const QString &path,
                                 const SilenceQuery &query);

// The silences in silencedetect's log, in order. A silence still open when
// the log ends (older ffmpeg does not close one at the end of the stream)
// ends at `end_of_stream` when that is known and is dropped otherwise.
// Lines of other filters and of ffmpeg itself are passed over.
std::vector<Silence> parse_silence_log(const QString &log,
                                       std::optional<double> end_of_stream = std::nullopt);

// Runs the scan on `path`. Nothing when the file has no audio stream to
// listen to; a failed run otherwise throws ToolFailure or StartFailure.
std::optional<std::vector<Silence>> scan_silences(const QString &path, const SilenceQuery &query,
                                                  std::optional<double> end_of_stream);

} // namespace mirdavel::tools
