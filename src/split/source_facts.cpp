/*
 * Answers what has to be known of a source before it is cut, from the settings, the extension and
 * what a probe may have learned. The answers build on each other: cutting piece by piece makes the
 * duration necessary, and a source that needs its duration cannot share a segment run. Extensions
 * are compared in lower case and without the dot.
 */
#include "split/source_facts.h"

#include "tools/command_lines.h"

#include <QFileInfo>
#include <QStringList>

namespace mirdavel::split {

namespace {

// Containers that usually hold video, for sources nobody probed.
const QStringList VIDEO_EXTENSIONS = {
    QStringLiteral("3g2"),  QStringLiteral("3gp"), QStringLiteral("avi"),  QStringLiteral("flv"),
    QStringLiteral("m2ts"), QStringLiteral("m4v"), QStringLiteral("mkv"),  QStringLiteral("mov"),
    QStringLiteral("mp4"),  QStringLiteral("mpeg"), QStringLiteral("mpg"), QStringLiteral("mts"),
    QStringLiteral("ts"),   QStringLiteral("vob"), QStringLiteral("webm"), QStringLiteral("wmv"),
};

} // namespace

FileStamp file_stamp(const QString &path)
{
    const QFileInfo info(path);
    // A missing file gets the default stamp, whose size of -1 no existing file has.
    if (!info.exists())
        return {};
    return {info.size(), info.lastModified()};
}

bool is_video(const ListedSource &listed, const QString &extension)
{
    // The probe's answer wins even when it is false: an mp4 found to hold no video is not treated
    // as video.
    if (listed.has_video)
        return *listed.has_video;
    return VIDEO_EXTENSIONS.contains(extension);
}

bool needs_duration(const FileSettings &settings, const QString &extension)
{
    const bool snap = settings.split.snap.on && !cuts_at_marks(settings.split.method);
    const bool fixed_to_the_end = settings.mode == CuttingMode::Fast
        && settings.split.method == SplitMethod::FixedSeconds && !(settings.tail > 0.0)
        && !fast_cuts_piece_by_piece(settings, extension);
    return snap || settings.piece_report || !fixed_to_the_end;
}

bool fast_cuts_piece_by_piece(const FileSettings &, const QString &extension)
{
    return extension == QLatin1StringView("flac") || extension == QLatin1StringView("wav")
        || extension == QLatin1StringView("aif") || extension == QLatin1StringView("aiff");
}

bool shares_segment_run(const FileSettings &settings, const QString &extension)
{
    // The first test already rules out precise mode, a tail, the piece report and the sources cut
    // piece by piece, so only the head and the MOV family are left to exclude.
    return !needs_duration(settings, extension) && !(settings.head > 0.0) && !tools::is_mov_family(extension)
        && settings.split.method == SplitMethod::FixedSeconds;
}

} // namespace mirdavel::split
