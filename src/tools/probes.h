#pragma once

#include "tools/chapters.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace mirdavel::tools {

// ffprobe's leading arguments. ffprobe has no "-nostdin" (it takes it for an
// option with a value and fails), and reads no input when given a file.
inline const QStringList FFPROBE_COMMON_ARGS = {
    QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error")};

QStringList duration_probe_command(const QString &ffprobe, const QString &path);
QStringList stream_probe_command(const QString &ffprobe, const QString &path);

// The duration of a media file in seconds, always above 0, or throws
// ToolFailure ("找不到 ffprobe", "无法解析有效时长", a failed run),
// StartFailure or ParseError.
double probe_duration_seconds(const QString &path);

// The lower-case codec_type of every stream ("video", "audio", ...); a
// cover image attached to an audio file does not count as a stream.
QSet<QString> probe_stream_types(const QString &path);

// True when the file has a video stream, and also when the probe fails.
bool probe_has_video(const QString &path);

// What one ffprobe run tells of a file: its duration (or why there is none,
// in the duration probe's words), whether it holds video (none when the
// streams could not be read) and, when it could tell that, the tracks a
// stream copy leaves out; its chapters when asked for and read. A run that
// fails fills both failures.
struct MediaFacts {
    std::optional<double> duration;
    QString duration_failure;
    std::optional<bool> has_video;
    std::vector<int> side_tracks;
    std::optional<std::vector<Chapter>> chapters;
};
MediaFacts probe_media(const QString &path, bool with_chapters = false);
QStringList media_probe_command(const QString &ffprobe, const QString &path,
                                bool with_chapters = false);

// What the first packets of a source tell of its frames.
struct FrameFacts {
    // How long one frame lasts (for a file with several streams, the
    // shortest of their frames): a piece shorter than that holds nothing.
    // None when it cannot be told.
    std::optional<double> frame_seconds;
    // The encoder's delay the source carries at its start (its first
    // packet's samples to skip): an MP3 counts it in its length, so its
    // last stretch of that length holds no sound.
    double lead_in_seconds = 0.0;
    // The sample rate of its first audio stream.
    std::optional<int> sample_rate;
};
FrameFacts probe_frame_facts(const QString &path);
QStringList frame_probe_command(const QString &ffprobe, const QString &path);

// The times of the first video stream's keyframes, ascending, in source
// seconds: where a stream copy can begin a piece. Read from the packets'
// flags, which needs no decoding (decoding the keyframes costs more with
// every pixel), one short text line per packet.
std::vector<double> probe_keyframes(const QString &path);
QStringList keyframe_probe_command(const QString &ffprobe, const QString &path);
std::vector<double> parse_keyframe_output(const QString &csv_text);

// Where a stream copy of the first video stream from `position` begins:
// the keyframe a seek there lands on, at or before it, read from the one
// packet after that seek. `position` when no keyframe comes before it.
double probe_copy_origin(const QString &path, double position);

// The encoder that writes a PCM source's first audio stream again sample
// for sample: its codec's own name ("pcm_s24le"). Empty for any other codec,
// or when the probe fails.
QString probe_pcm_encoder(const QString &path);
QStringList audio_codec_probe_command(const QString &ffprobe, const QString &path);
QStringList copy_origin_probe_command(const QString &ffprobe, const QString &path, double position);

// The readers of ffprobe's JSON output, apart for testing.
FrameFacts parse_frame_output(const QString &json_text);
double parse_duration_output(const QString &json_text);
QSet<QString> parse_stream_types_output(const QString &json_text);
// The indexes of the tracks of a MOV-family file that hold one sample
// across a long stretch: the text track of its chapter list (ffprobe shows
// it as a data stream of tag "text"; a text track that is no chapter list
// is a subtitle stream) and the timecode track ("tmcd"). A copied piece
// would begin where their sample began, before the cut; the muxer writes
// a timecode track of the piece's own from the video's timecode tag.
std::vector<int> parse_side_tracks_output(const QString &json_text);
// How long the streams a copy keeps last, when the file has side tracks
// (which a chapter list may make outlast its sound): the longest of the
// other streams' durations. None without side tracks or durations.
std::optional<double> parse_copied_streams_duration(const QString &json_text);

} // namespace mirdavel::tools
