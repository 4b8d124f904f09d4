/*
 * Pairs a cue sheet with the audio its tracks are cut from, starting from either end. Given a
 * sheet, it turns each FILE into an existing path, substituting another file when the named one is
 * missing. Given a media file, it tries the sheets in the same folder until one applies. Both ways
 * end in a CueSource holding the parsed sheet, the audio with its chapters, and notes on
 * substitutions. Nothing here knows how long the audio is, so the track starts are held against a
 * measured duration separately, in check_tracks_fit.
 */
#include "split/cue_source.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "sources/source_files.h"
#include "split/source_names.h"
#include "split/split_plan.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <limits>

namespace mirdavel::split {

namespace {

// Sheets written on Windows divide folders with "\".
QString file_beside(const QString &sheet_path, const QString &file_name)
{
    // With the sheet at "/m/x.cue", the name "cd1\a.flac" becomes "/m/cd1/a.flac".
    const QString relative = QString(file_name).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(relative))
        return sources::normalized_path(relative);
    return sources::normalized_path(QFileInfo(sheet_path).absolutePath() + QLatin1Char('/') + relative);
}

bool is_file(const QString &path)
{
    // A mere existence test would also accept a folder, which is what an empty FILE name leads to.
    return QFileInfo(path).isFile();
}

// "<folder>/<base>.<media extension>" that exists, the extensions in the
// media list's order.
std::optional<QString> media_named(const QString &folder, const QString &base)
{
    for (const QString &extension : sources::_media_exts()) {
        const QString path = sources::normalized_path(folder + QLatin1Char('/') + base + extension);
        if (is_file(path))
            return path;
    }
    return std::nullopt;
}

QString missing_file_note(const QString &named, const QString &used)
{
    // Both names go in through one arg call, so a "%2" inside the first is not taken for a
    // placeholder.
    return QCoreApplication::translate("Split", "[提示] CUE 文件中 FILE 指定的“%1”不存在，改用 %2")
        .arg(printable(named), printable(QFileInfo(used).fileName()));
}

// Windows and macOS ignore letter case in names.
bool same_name(const QString &a, const QString &b)
{
    return a.compare(b, current_os() == OsKind::Other ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

// The first match in sheet order wins. The result points into `sheet`, so it is valid only while
// that sheet lives and its list of files is unchanged.
const CueFile *file_naming(const CueSheet &sheet, const QString &sheet_path, const QString &media_path)
{
    const QString wanted = QFileInfo(media_path).absoluteFilePath();
    for (const CueFile &file : sheet.files) {
        if (same_name(QFileInfo(file_beside(sheet_path, file.name)).absoluteFilePath(), wanted))
            return &file;
    }
    return nullptr;
}

// The sheets in a media file's folder (none taken from sub-folders).
QStringList sheets_in(const QString &folder)
{
    QStringList found;
    const QDir dir(folder);
    // entryList sorts by name by default, which fixes the order in which the sheets are tried.
    for (const QString &name : dir.entryList(QDir::Files)) {
        if (sources::is_cue_sheet_path(name))
            found << sources::normalized_path(dir.filePath(name));
    }
    return found;
}

CueSource read_source(const QString &sheet_path)
{
    CueSource source;
    source.sheet_path = sheet_path;
    CueRead read = read_cue_sheet(sheet_path);
    source.sheet = std::move(read.sheet);
    source.encoding = read.encoding;
    return source;
}

} // namespace

// Relies on the starts rising within a file, which parse_cue_text enforces. Starts of 2, 180 and
// 400 give 0-180, 180-400 and 400 to infinity; infinity stands for the file's end, as its length
// is not known here.
std::vector<tools::Chapter> cue_tracks_as_chapters(const CueFile &file)
{
    std::vector<tools::Chapter> chapters;
    const std::size_t count = file.tracks.size();
    for (std::size_t i = 0; i < count; ++i) {
        const CueTrack &track = file.tracks[i];
        const double start = i == 0 ? 0.0 : track.start;
        const double end = i + 1 < count ? file.tracks[i + 1].start : std::numeric_limits<double>::infinity();
        chapters.push_back({start, end, track.title, track.number, track.performer});
    }
    return chapters;
}

CueSource resolve_cue_source(const QString &source_path)
{
    if (sources::is_cue_sheet_path(source_path)) {
        CueSource source = read_source(source_path);
        const QString folder = QFileInfo(source_path).absolutePath();
        for (const CueFile &file : source.sheet.files) {
            QString path = file_beside(source_path, file.name);
            if (!is_file(path)) {
                std::optional<QString> other = media_named(QFileInfo(path).absolutePath(), source_name(path).base);
                // Only for a single FILE: with several, each missing one would fall back to the
                // same audio.
                if (!other && source.sheet.files.size() == 1)
                    other = media_named(folder, source_name(source_path).base);
                if (!other) {
                    throw Error(QCoreApplication::translate("Split", "CUE 文件中 FILE 指定的“%1”不存在，也没有找到同名的音频文件")
                                    .arg(printable(file.name)));
                }
                source.notes << missing_file_note(file.name, *other);
                path = *other;
            }
            source.audio.push_back({path, cue_tracks_as_chapters(file), file});
        }
        return source;
    }

    const QString folder = QFileInfo(source_path).absolutePath();
    const QString own = sources::normalized_path(folder + QLatin1Char('/') + source_name(source_path).base
                                                 + QStringLiteral(".cue"));
    QStringList candidates;
    for (const QString &sheet : sheets_in(folder)) {
        // The sheet with the media's own base name goes to the front, so it is tried before the
        // others.
        if (same_name(sheet, own))
            candidates.prepend(sheet);
        else
            candidates << sheet;
    }
    for (const QString &sheet_path : candidates) {
        const bool beside = same_name(sheet_path, own);
        CueSource source;
        try {
            source = read_source(sheet_path);
        } catch (const Error &) {
            // Another album's sheet in the folder does not fail this file.
            if (beside)
                throw;
            continue;
        }
        const CueFile *file = file_naming(source.sheet, sheet_path, source_path);
        // A lone FILE that names something else is still taken for this media. The note is added
        // only when the named file does not exist.
        if (!file && beside && source.sheet.files.size() == 1) {
            file = &source.sheet.files.front();
            if (!is_file(file_beside(sheet_path, file->name)))
                source.notes << missing_file_note(file->name, source_path);
        }
        if (!file) {
            if (beside) {
                throw Error(QCoreApplication::translate("Split", "CUE 文件 %1 中没有指向本文件的 FILE")
                                .arg(printable(QFileInfo(sheet_path).fileName())));
            }
            continue;
        }
        // Chapters and FILE are copied, so the result does not depend on `file`, which points into
        // this sheet.
        source.audio.push_back({sources::normalized_path(source_path), cue_tracks_as_chapters(*file), *file});
        return source;
    }
    throw Error(QCoreApplication::translate("Split", "没有找到本文件的 CUE 文件（同名的 .cue，或同一文件夹中指向本文件的 .cue）"));
}

void check_tracks_fit(const CueAudio &audio, double duration)
{
    // The plan leaves out a piece shorter than this.
    const double shortest = PlanLimits{}.min_piece_seconds;
    // Reads the sheet's own tracks, not the chapters, whose first start is set to 0 and would hide
    // a late INDEX 01.
    for (const CueTrack &track : audio.file.tracks) {
        // A start past the end gives a negative remainder: 200 s in 180 s of audio leaves -20,
        // which fails like a piece that is too short.
        if (duration - track.start >= shortest)
            continue;
        throw Error(QCoreApplication::translate("Split", "CUE 文件与音频不符：第 %1 行的音轨 %2 从 %3 秒开始，而 %4 只有 %5 秒")
                        .arg(track.line)
                        .arg(track.number)
                        .arg(fixed_text(track.start, 2), printable(QFileInfo(audio.path).fileName()),
                             fixed_text(duration, 2)));
    }
}

} // namespace mirdavel::split
