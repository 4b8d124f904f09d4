/*
 * Makes test media with chapters by running ffmpeg on generated pictures and tones. The chapters
 * are first written to a temporary metadata file beside the target, which ffmpeg then reads as its
 * last input. The target's suffix decides between sound alone and video with sound.
 */
#include "support/chapter_media.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>

namespace test_support {

namespace {

// The metadata format escapes "=", ";", "#", "\" and line breaks.
QString escaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        // One pass over the text, so an added backslash is not escaped again: "a=b" becomes
        // "a\=b", while "/" and ":" stay as they are.
        if (c == QLatin1Char('=') || c == QLatin1Char(';') || c == QLatin1Char('#')
            || c == QLatin1Char('\\') || c == QLatin1Char('\n'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

void make_chaptered(const QString &path, double seconds, const std::vector<ChapterMark> &chapters)
{
    const QString metadata = path + QStringLiteral(".chapters.txt");
    {
        QString text = QStringLiteral(";FFMETADATA1\n");
        for (const ChapterMark &mark : chapters) {
            // Times are in milliseconds to match the time base, so 5.5 becomes 5500. The title is
            // filled in last, so a "%1" inside it is not taken for a placeholder.
            text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                        .arg(std::llround(mark.start * 1000))
                        .arg(std::llround(mark.end * 1000))
                        .arg(escaped(mark.title));
        }
        // Leaving this scope closes the file, which puts the whole text on disk before ffmpeg
        // reads it.
        QFile file(metadata);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool video = suffix == QStringLiteral("mp4") || suffix == QStringLiteral("mkv");
    QStringList args = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                        QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")};
    if (video) {
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(seconds);
    }
    args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
         << QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds)
         << QStringLiteral("-i") << metadata;
    // Inputs count from 0: pictures, tone, metadata for video, but tone, metadata for sound alone.
    const int metadata_input = video ? 2 : 1;
    if (video) {
        // A key frame at least every 25 frames, one second at this rate, lets a stream copy begin
        // on a whole second.
        args << QStringLiteral("-map") << QStringLiteral("0") << QStringLiteral("-map")
             << QStringLiteral("1") << QStringLiteral("-c:v") << QStringLiteral("libx264")
             << QStringLiteral("-preset") << QStringLiteral("ultrafast") << QStringLiteral("-g")
             << QStringLiteral("25") << QStringLiteral("-pix_fmt") << QStringLiteral("yuv420p");
    } else {
        args << QStringLiteral("-map") << QStringLiteral("0");
    }
    args << QStringLiteral("-map_metadata") << QString::number(metadata_input)
         << QStringLiteral("-c:a") << QStringLiteral("aac");
    if (suffix == QStringLiteral("m4b"))
        args << QStringLiteral("-f") << QStringLiteral("ipod");
    args << path;
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), args);
    process.waitForFinished(-1);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    QFile::remove(metadata);
}

std::vector<ChapterMark> sample_chapters()
{
    // Each chapter starts where the one before ends, and the last ends at 9.0, so these belong
    // with media of 9 seconds.
    return {
        {0.0, 3.0, QStringLiteral("One/Two: 中文")},
        {3.0, 5.5, QString()},
        {5.5, 9.0, QStringLiteral("Chapter Three")},
    };
}

} // namespace test_support
