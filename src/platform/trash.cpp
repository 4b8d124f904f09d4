#include "platform/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace mirdavel::platform {

bool move_to_trash(const QString &path)
{
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
    // The home trash lives in the data folder; Qt builds its path relative
    // to the working folder when that folder does not exist yet.
    const QString data_home = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (data_home.isEmpty() || !QDir().mkpath(data_home))
        return false;
#endif
    QString in_trash;
    if (!QFile::moveToTrash(path, &in_trash))
        return false;
    if (QFileInfo(in_trash).isAbsolute() && QFileInfo::exists(in_trash))
        return true;
    // Somewhere that is no trash: put it back.
    if (!in_trash.isEmpty() && QFileInfo::exists(in_trash))
        QFile::rename(in_trash, path);
    return false;
}

} // namespace mirdavel::platform
