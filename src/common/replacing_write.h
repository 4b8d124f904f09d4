#pragma once

#include <QByteArray>
#include <QString>

#include <system_error>

namespace mirdavel {

// Renames `from` over `to` in one step: the entry at `to` is replaced
// itself, so a link planted there is swapped out, never followed (rename(2);
// on Windows MoveFileExW told to replace, as its C runtime's rename refuses
// an existing name).
std::error_code rename_over(const QString &from, const QString &to);

// Writes `content` to a new file at `temporary` and renames it over `path`.
// The temporary name must be fresh: an entry already there, a link
// included, is refused rather than written through. The content reaches
// the disk before the rename, so `path` holds the old file or the new one,
// never a part. On failure the temporary file is gone and the system's
// description of the failure comes back; on success, an empty text.
QString write_then_rename(const QString &temporary, const QString &path, const QByteArray &content);

} // namespace mirdavel
