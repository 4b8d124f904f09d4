#pragma once

#include "common/os_kind.h"

#include <QString>
#include <QStringList>

namespace mirdavel {
class Reporter;
}

namespace mirdavel::platform {

// The command that opens a folder in the file manager outside Windows:
// "open" on macOS, "xdg-open" elsewhere, with the folder as its argument.
QStringList open_directory_command(OsKind os, const QString &folder);

// Why a folder did not open when that command is not installed: the folder
// and the missing command.
QString missing_opener_text(OsKind os, const QString &folder);

// Opens a folder in the system's file manager without waiting, then logs
// "已打开输出目录: " and the folder, or "打开文件夹失败: " and the reason.
void open_directory(const QString &folder, Reporter *reporter);

} // namespace mirdavel::platform
