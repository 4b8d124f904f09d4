/*
 * Replaces a file's content by way of a temporary file that is written, synced, closed and then
 * renamed over the target. The order matters: each step starts only if the ones before it
 * succeeded, and a failure before the rename leaves the target as it was.
 */
#include "common/replacing_write.h"

#include <QFile>

#include <cerrno>
#include <filesystem>

#ifdef Q_OS_WIN
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace mirdavel {

namespace {

bool sync_to_disk(QFile &file)
{
#ifdef Q_OS_WIN
    return ::_commit(file.handle()) == 0;
#else
    return ::fsync(file.handle()) == 0;
#endif
}

} // namespace

std::error_code rename_over(const QString &from, const QString &to)
{
    std::error_code error;
#ifdef Q_OS_WIN
    if (!MoveFileExW(reinterpret_cast<const wchar_t *>(from.utf16()),
                     reinterpret_cast<const wchar_t *>(to.utf16()), MOVEFILE_REPLACE_EXISTING))
        error = std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), error);
#endif
    return error;
}

QString write_then_rename(const QString &temporary, const QString &path, const QByteArray &content)
{
    QFile file(temporary);
    // NewOnly creates the file or fails (O_EXCL, CREATE_NEW): it never opens
    // what someone planted at the name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return file.errorString();
    QString failure;
    // A short write counts as a failure. The flush hands Qt's buffer to the system first, because
    // the sync works on the handle and cannot see that buffer.
    if (file.write(content) != content.size() || !file.flush())
        failure = file.errorString();
    else if (!sync_to_disk(file))
        failure = QString::fromLocal8Bit(std::generic_category().message(errno));
    // Windows does not normally rename a file that is still open, so the handle is closed first.
    file.close();
    if (failure.isEmpty()) {
        if (const std::error_code error = rename_over(temporary, path))
            failure = QString::fromLocal8Bit(error.message());
    }
    // A refused open has already returned, so this removes only a file created by this call.
    if (!failure.isEmpty())
        QFile::remove(temporary);
    return failure;
}

} // namespace mirdavel
