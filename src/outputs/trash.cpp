#include "outputs/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
#define MIRDAVEL_FREEDESKTOP_TRASH 1
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace mirdavel::outputs {

QString user_data_folder(const QString &xdg_data_home, const QString &home)
{
    // A relative XDG_DATA_HOME is to be ignored, as if it were unset.
    if (QDir::isAbsolutePath(xdg_data_home))
        return QDir::cleanPath(xdg_data_home);
    if (!QDir::isAbsolutePath(home))
        return {};
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
}

namespace {

#ifdef MIRDAVEL_FREEDESKTOP_TRASH

// The trash of a mount that is not the home's, as Qt picks it: a folder
// for this user in the administrator's ".Trash" (a sticky folder, no
// link), else the mount's ".Trash-<uid>"; empty when neither is there or
// can be made.
QString mount_trash(const QString &root)
{
    const QString uid = QString::number(::getuid());
    const QString shared = QDir(root).filePath(QStringLiteral(".Trash"));
    struct stat status {};
    if (::lstat(QFile::encodeName(shared).constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && (status.st_mode & S_ISVTX) != 0) {
        const QString own = shared + QLatin1Char('/') + uid;
        if (QFileInfo(own).isDir() || QFileInfo(shared).isWritable())
            return own;
    }
    const QString own = QDir(root).filePath(QStringLiteral(".Trash-") + uid);
    if (QFileInfo(own).isDir() || QFileInfo(root).isWritable())
        return own;
    return {};
}

// The trash Qt moves `path` into, foreseen the way Qt chooses it; empty
// when that would be no trash of the user's data folder or of the file's
// own mount. Without a home Qt would make one under the root folder.
QString trash_folder(const QString &path)
{
    const QStorageInfo storage(path);
    if (storage != QStorageInfo(QDir::home())) {
        const QString own = mount_trash(storage.rootPath());
        if (!own.isEmpty())
            return QDir::cleanPath(own);
    }
    const QString data = user_data_folder(qEnvironmentVariable("XDG_DATA_HOME"), qEnvironmentVariable("HOME"));
    if (data.isEmpty()
        || QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)) != data)
        return {};
    // Qt makes the trash inside the data folder, never the folder itself.
    if (!QDir().mkpath(data))
        return {};
    const QString trash = data + QStringLiteral("/Trash");
    if (QFileInfo(trash).isDir() || QFileInfo(data).isWritable())
        return trash;
    return {};
}

#endif

bool is_there(const QFileInfo &file)
{
    return file.exists() || file.isSymLink();
}

} // namespace

bool can_trash(const QString &path)
{
#ifdef MIRDAVEL_FREEDESKTOP_TRASH
    return !trash_folder(path).isEmpty();
#else
    Q_UNUSED(path);
    return true;
#endif
}

bool move_to_trash(const QString &path)
{
#ifdef MIRDAVEL_FREEDESKTOP_TRASH
    const QString trash = trash_folder(path);
    if (trash.isEmpty())
        return false;
#endif
    QString in_trash;
    if (!QFile::moveToTrash(path, &in_trash))
        return false;
    const QFileInfo moved(in_trash);
#ifdef MIRDAVEL_FREEDESKTOP_TRASH
    const bool in_a_trash = QDir::cleanPath(moved.absolutePath()) == trash + QStringLiteral("/files");
#else
    const bool in_a_trash = moved.isAbsolute();
#endif
    if (in_a_trash && is_there(moved))
        return true;
    // Somewhere that is no trash: put it back.
    if (!in_trash.isEmpty() && is_there(moved))
        QFile::rename(in_trash, path);
    return false;
}

} // namespace mirdavel::outputs
