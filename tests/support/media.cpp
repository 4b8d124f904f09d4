/*
 * Makes small audio and video files with ffmpeg and reads back facts about media, such as
 * durations, codecs, frame and sample counts and checksums, for tests to compare. The ffmpeg and
 * ffprobe calls go through run, which waits for the tool, marks the current test as failed on a
 * nonzero exit code and returns the trimmed standard output that the readers parse. The makers
 * synthesise their content from lavfi sources, so no sample media are needed. A few plain file
 * helpers create empty files and list directories.
 */
#include "support/media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace test_support {

namespace {

// A failed expectation doesn't stop the test: the caller goes on with whatever was printed, and a
// reader that converts empty output to a number returns 0. Arguments are passed as a list, with no
// shell between, so paths need no quoting.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << qPrintable(program) << ": "
                                     << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Matches the end of the whole path in either case; names that end otherwise get AAC, so their
// container has to accept it.
QString audio_codec_for(const QString &path)
{
    if (path.endsWith(QStringLiteral(".mp3"), Qt::CaseInsensitive))
        return QStringLiteral("libmp3lame");
    if (path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive))
        return QStringLiteral("pcm_s16le");
    if (path.endsWith(QStringLiteral(".flac"), Qt::CaseInsensitive))
        return QStringLiteral("flac");
    return QStringLiteral("aac");
}

} // namespace

void make_audio(const QString &path, double seconds)
{
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
         QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
         QStringLiteral("-c:a"), audio_codec_for(path), path});
}

// Spans are lengths in seconds, taking turns from a tone: {2, 1, 2} gives 5 seconds with silence
// from 2 to 3. To begin with silence, a first span of tone is still needed.
void make_audio_with_silences(const QString &path, const std::vector<double> &spans)
{
    QStringList args{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                     QStringLiteral("-nostdin"), QStringLiteral("-y")};
    QString inputs;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // Both sources are mono at 44100 Hz, so the parts agree in format where they are joined.
        // anullsrc would be stereo if left to its default.
        const QString source = i % 2 == 0
            ? QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1")
            : QStringLiteral("anullsrc=sample_rate=44100:channel_layout=mono:duration=%1");
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << source.arg(spans[i]);
        // Builds the list of inputs concat reads in order, "[0:a][1:a][2:a]" for three spans; its
        // n must equal their number.
        inputs += QStringLiteral("[%1:a]").arg(i);
    }
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("%1concat=n=%2:v=0:a=1").arg(inputs).arg(spans.size())
         << QStringLiteral("-c:a") << audio_codec_for(path) << path;
    run(QStringLiteral("ffmpeg"), args);
}

// `seconds` is the length of each half: 3 gives a 6 second file with the change at 3. The fixed
// seed keeps the noise the same from run to run.
void make_silence_then_noise(const QString &path, double seconds)
{
    run(QStringLiteral("ffmpeg"),
        {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
         QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
         QStringLiteral("-i"),
         QStringLiteral("anullsrc=sample_rate=44100:channel_layout=mono:duration=%1").arg(seconds),
         QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
         QStringLiteral("anoisesrc=sample_rate=44100:amplitude=0.5:seed=7:duration=%1").arg(seconds),
         QStringLiteral("-filter_complex"), QStringLiteral("[0:a][1:a]concat=n=2:v=0:a=1"),
         QStringLiteral("-c:a"), audio_codec_for(path), path});
}

// `gop` is the longest distance between keyframes in frames; at 25 frames a second, 50 means one
// at least every 2 seconds. An empty `timecode` writes none.
void make_video(const QString &path, double seconds, int gop, const QString &timecode)
{
    QStringList args{
        QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
        QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"),
        QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("testsrc=size=320x240:rate=25:duration=%1").arg(seconds),
        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
        QStringLiteral("ultrafast"), QStringLiteral("-g"), QString::number(gop),
        QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"),
        QStringLiteral("aac"), QStringLiteral("-shortest")};
    if (!timecode.isEmpty())
        args << QStringLiteral("-timecode") << timecode;
    // The path goes last because ffmpeg applies output options to the file named after them, the
    // timecode included.
    run(QStringLiteral("ffmpeg"), args << path);
}

// Works in two runs: the first draws one frame into `image_path`, the second puts it beside the
// audio. The image file is left on disk afterwards.
void make_cover_art_mp3(const QString &audio, const QString &image_path, const QString &out)
{
    const QStringList head = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                              QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    run(QStringLiteral("ffmpeg"),
        head + QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                           QStringLiteral("testsrc=size=300x300:duration=1"), QStringLiteral("-frames:v"),
                           QStringLiteral("1"), image_path});
    // Streams are copied and not encoded again, so `audio` must already hold MP3. The two maps
    // take in both inputs, and the disposition marks the picture as a cover instead of ordinary
    // video.
    run(QStringLiteral("ffmpeg"),
        head + QStringList{QStringLiteral("-i"), audio, QStringLiteral("-i"), image_path,
                           QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"),
                           QStringLiteral("1"), QStringLiteral("-c"), QStringLiteral("copy"),
                           QStringLiteral("-id3v2_version"), QStringLiteral("3"),
                           QStringLiteral("-disposition:v"), QStringLiteral("attached_pic"), out});
}

// This is the length the container states; decoded_seconds measures what really decodes, and the
// two can differ.
double media_duration(const QString &path)
{
    return run(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                QStringLiteral("format=duration"), QStringLiteral("-of"),
                QStringLiteral("default=noprint_wrappers=1:nokey=1"), path})
        .toDouble();
}

QStringList stream_codecs(const QString &path)
{
    const QString out =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("stream=codec_type,codec_name"), QStringLiteral("-of"),
             QStringLiteral("csv=p=0"), path});
    QStringList codecs;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(','));
        // ffprobe prints the name before the type whatever order is asked for, so "h264,video" is
        // turned round into "video:h264". value() gives an empty string for a missing field where
        // an index would be out of range.
        codecs.append(fields.value(1) + QLatin1Char(':') + fields.value(0));
    }
    return codecs;
}

// Makes missing parent directories first. Opening for writing also empties a file that is already
// there. The path is handed back so that the call can stand inside an expression.
QString touch_file(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << qPrintable(path);
    return path;
}

double decoded_seconds(const QString &path)
{
    // The null output writes no media, which leaves standard output to the progress report alone.
    const QString report =
        run(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
             QStringLiteral("-nostdin"), QStringLiteral("-i"), path, QStringLiteral("-f"),
             QStringLiteral("null"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
             QStringLiteral("-")});
    double seconds = 0.0;
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        // Progress comes in repeated blocks and each overwrites the last, so the final time
        // remains. The key with its equals sign is 12 characters, and the value is in
        // microseconds: 2500000 becomes 2.5.
        if (line.startsWith(QStringLiteral("out_time_us=")))
            seconds = line.mid(12).toDouble() / 1e6;
    }
    return seconds;
}

// Counts frames by decoding them instead of trusting the container's figure. Meant for files with
// one video stream: several would print several lines, which convert to 0.
qint64 video_frames(const QString &path)
{
    return run(QStringLiteral("ffprobe"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_frames"),
                QStringLiteral("-select_streams"), QStringLiteral("v"), QStringLiteral("-show_entries"),
                QStringLiteral("stream=nb_read_frames"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path})
        .toLongLong();
}

// Adds up the sizes of the decoded frames, so 1024, 1024 and 452 give 2500. The selection takes in
// each audio stream, so two equal tracks count double.
qint64 audio_samples(const QString &path)
{
    const QString frames =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
             QStringLiteral("a"), QStringLiteral("-show_entries"), QStringLiteral("frame=nb_samples"),
             QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    qint64 samples = 0;
    for (const QString &line : frames.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        samples += line.trimmed().toLongLong();
    return samples;
}

// One line per decoded frame, with its timestamps beside the checksum. Two files compare equal
// only if pictures and timing both agree.
QString video_framemd5(const QString &path)
{
    return run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                QStringLiteral("framemd5"), QStringLiteral("-")});
}

// The checksums are per frame, so the same samples split into frames differently give a different
// text.
QString audio_framemd5(const QString &path)
{
    return run(QStringLiteral("ffmpeg"),
               {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"),
                QStringLiteral("framemd5"), QStringLiteral("-")});
}

// The names begin with a dot, which hides them on Unix, so without the Hidden flag the list would
// come back empty there. Subdirectories are not searched.
QStringList temporary_files(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral(".mirdavel-*")}, QDir::Files | QDir::Hidden);
}

// Hidden files are left out, so what temporary_files finds on Unix doesn't show up here. Sorting
// by name gives tests a fixed order to compare.
QStringList file_names(const QString &dir)
{
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}

} // namespace test_support
