#pragma once

#include "common/os_kind.h"

#include <QString>
#include <QStringView>

namespace mirdavel::platform {

// The longest file name the usual file systems hold: 255 UTF-16 units on
// Windows (NTFS, exFAT), 255 bytes of UTF-8 elsewhere (ext4, btrfs, XFS,
// APFS; HFS+ counts UTF-16 units of the decomposed form, never more than
// the UTF-8 bytes).
inline constexpr qsizetype NAME_LIMIT = 255;

// The length of a name or path as `os` measures it against its limits:
// UTF-16 units on Windows, UTF-8 bytes elsewhere.
qsizetype name_length(QStringView text, OsKind os = current_os());

// The longest path a file can be opened or renamed by, in name_length's
// units, without its terminating zero: MAX_PATH on Windows (the program is
// not declared long-path aware, so MoveFileExW keeps that limit), PATH_MAX
// on macOS (1024) and on Linux and the others (4096).
qsizetype path_limit(OsKind os = current_os());

// The longest beginning of `text` that measures at most `limit` and ends
// between two characters as a reader sees them: a surrogate pair, a base
// letter with its combining marks, an emoji sequence or a Hangul syllable
// in jamo is kept whole or left out whole. The same text and limit always
// give the same result.
QString shortened_to(const QString &text, qsizetype limit, OsKind os = current_os());

} // namespace mirdavel::platform
