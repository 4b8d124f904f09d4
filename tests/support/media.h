#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// Media made at test time with the real ffmpeg's lavfi sources, and
// independent readings of what a command wrote.
namespace test_support {

// A sine tone; the codec follows the extension (mp3, m4a, wav, flac).
void make_audio(const QString &path, double seconds);

// Tone and silence in turn, `spans` seconds each, starting with a tone,
// joined by the concat filter; the codec follows the extension.
void make_audio_with_silences(const QString &path, const std::vector<double> &spans);

// Silence, then loud white noise, `seconds` each, mono: a source whose
// bytes all lie in its second half once compressed (FLAC).
void make_silence_then_noise(const QString &path, double seconds);

// testsrc video (320x240, 25 fps, a keyframe every `gop` frames) with a sine
// tone, H.264/AAC; mp4, mov or mkv by the extension. With a `timecode`
// ("01:00:00:00") an MP4 or MOV also gets a timecode track, as camera and
// editing software write it.
void make_video(const QString &path, double seconds, int gop = 25, const QString &timecode = {});

// `audio` with a still image attached as its cover, the way music files
// carry album art (ffprobe lists it as a video stream).
void make_cover_art_mp3(const QString &audio, const QString &image_path, const QString &out);

// The container duration in seconds, read with ffprobe directly.
double media_duration(const QString &path);

// How long a file plays when decoded, whatever its header claims.
double decoded_seconds(const QString &path);

// What a file holds, counted by decoding it: video frames, audio samples,
// and the checksum of every video or audio frame with its time.
qint64 video_frames(const QString &path);
qint64 audio_samples(const QString &path);
QString video_framemd5(const QString &path);
QString audio_framemd5(const QString &path);

// The files runs are writing (or left) in a folder under temporary names.
QStringList temporary_files(const QString &dir);

// "video:h264", "audio:aac", ... in stream order.
QStringList stream_codecs(const QString &path);

// Creates an empty file, with its missing folders.
QString touch_file(const QString &path);

// Creates `file` when it goes out of scope: a tool waiting for it is let go
// even when a failed check ends the test early.
struct TouchOnExit {
    QString file;
    ~TouchOnExit() { touch_file(file); }
};

// The names of the files in a folder, sorted.
QStringList file_names(const QString &dir);

} // namespace test_support
