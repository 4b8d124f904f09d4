#pragma once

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

// A path with redundant separators and "." and ".." collapsed; on Windows
// with backslashes. Letter case is kept.
QString normalized_path(const QString &path);

// Orders names as file managers show them: runs of digits by their value
// ("ep2" before "ep10"), letters without regard to case. Negative, zero or
// positive, as `a` comes before, equals or follows `b`.
int natural_compare(const QString &a, const QString &b);

// The media files in the folders, each folder's own files first and then,
// when recursive, its sub-folders depth first, each folder in natural name
// order. Links to folders are not followed, nor sub-folders named
// "split_output" or "trim_output" (the program's own outputs). Repeats are
// removed.
QStringList _expand_dirs(const QStringList &dirs, bool recursive);

// Media files stand for themselves, folders for their media files; anything
// else is left out. Repeats are removed.
QStringList _expand_to_files(const QStringList &paths, bool recursive);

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
