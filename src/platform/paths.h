#pragma once

#include "common/os_kind.h"

#include <QString>

namespace mirdavel::platform {

// Paths reach the tools absolute, so a relative name such as "-x.mp3" can
// never be read as an option.
QString absolute_media_path(const QString &path);

// Creates `dir` with its missing parents; an existing folder is no error.
// Throws FileSystemError with the system's own description.
void make_dirs(const QString &dir);

// Gives `from` the name `to`, replacing whatever entry stands there (a file,
// a link or a FIFO is replaced, never written through). Throws
// FileSystemError with the system's own description.
void replace_file(const QString &from, const QString &to);

// The folder that holds a file, absolute.
QString parent_folder(const QString &file_path);

// A folder and a name inside it, with the system's separators.
QString native_join(const QString &folder, const QString &name);

// The message of a failed file operation on `path`, as `os` words it:
// "[WinError N] description: 'path'" on Windows, "[Errno N] description:
// 'path'" elsewhere.
QString file_system_error_text(OsKind os, int code, const QString &description,
                               const QString &path);

} // namespace mirdavel::platform
