#pragma once

#include "common/os_kind.h"

#include <QString>
#include <QStringList>

#include <optional>

// What becomes of chosen and dropped paths: the media test, folder walks and
// the parsing of drop texts. No widgets, so a headless front end expands
// paths exactly as the window does.
namespace mirdavel::sources {

// The extensions of media files, with their dots.
const QStringList &_media_exts();

// The name's last extension, lower-cased, is one of the media extensions.
// Dots at the start of a name begin no extension (".mp3" is not media).
bool _is_media(const QString &path);

// A cue sheet (".cue", any letter case). Given or dropped, a sheet stands
// for itself, as the source of the album it lists; folder walks leave
// sheets out, since their audio files are found there too.
bool is_cue_sheet_path(const QString &path);

// A path with redundant separators and "." and ".." collapsed; on Windows
// with backslashes. Letter case is kept.
QString normalized_path(const QString &path);

// Orders names as file managers show them: runs of digits by their value
// ("ep2" before "ep10"), letters without regard to case. Negative, zero or
// positive, as `a` comes before, equals or follows `b`.
int natural_compare(const QString &a, const QString &b);

// A folder where the system keeps what was moved to the trash: ".Trash" and
// ".Trash-<uid>" (on a mounted volume, by the freedesktop rules; macOS
// alike) and Windows' "$RECYCLE.BIN", whose case Windows ignores.
bool is_trash_folder(const QString &name, OsKind os = current_os());

// The media files in the folders, each folder's own files first and then,
// when recursive, its sub-folders depth first, each folder in natural name
// order. Links to folders are not followed, nor sub-folders named
// "split_output" or "trim_output" (the program's own outputs) or trash
// folders. Repeats are removed. Entries named as media that cannot be taken
// (a name not representable as text, a FIFO, a device, a folder in a walk
// that does not descend) add one "[跳过]" line each to `skip_lines`.
QStringList _expand_dirs(const QStringList &dirs, bool recursive, QStringList *skip_lines = nullptr);

// Media files and cue sheets stand for themselves, folders for their media files; other
// files are left out. Repeats are removed. A given path that is neither a
// file nor a folder (a FIFO, a device) and a given folder without media
// files add one "[跳过]" line each to `skip_lines`, as do the walks.
QStringList _expand_to_files(const QStringList &paths, bool recursive, QStringList *skip_lines = nullptr);

// One "[跳过]" line for each given path that does not exist, or whose name
// cannot be represented: such paths are left out of the expansion, and the
// user is told so.
QStringList missing_paths_lines(const QStringList &paths);

// The paths of a drop text: a whitespace-separated list where an item with
// white space stands in braces, or, when that form does not split, pieces
// separated by line breaks or ";".
QStringList _parse_dnd_paths(const std::optional<QString> &text);

// The list form alone: nothing when the text does not split as a list.
std::optional<QStringList> split_list_form(const QString &text);

} // namespace mirdavel::sources
