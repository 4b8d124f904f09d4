/*
 * Puts paths into the system's own form, and makes folders and replaces files, taking each failure
 * as an error code that becomes the text of a FileSystemError.
 */
#include "platform/paths.h"

#include "common/os_kind.h"
#include "common/error.h"
#include "common/replacing_write.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace mirdavel::platform {

namespace {

// Outside Windows the bytes come from Qt's own file name encoding, so the standard library and
// Qt's file classes reach the same entry.
std::filesystem::path to_fs_path(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

} // namespace

QString absolute_media_path(const QString &path)
{
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
}

QString parent_folder(const QString &file_path)
{
    return QDir::toNativeSeparators(QFileInfo(file_path).absolutePath());
}

QString native_join(const QString &folder, const QString &name)
{
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + name);
}

namespace {

[[noreturn]] void throw_file_system_error(const std::error_code &error, const QString &path)
{
    throw FileSystemError(file_system_error_text(
        current_os(), error.value(), QString::fromLocal8Bit(error.message()), path));
}

} // namespace

QString file_system_error_text(OsKind os, int code, const QString &description,
                               const QString &path)
{
    const QString prefix = os == OsKind::Windows ? QStringLiteral("WinError") : QStringLiteral("Errno");
    // Description and path are filled in together in one pass, so a folder name that holds %3 or
    // %4 is not taken for a placeholder.
    return QStringLiteral("[%1 %2] %3: '%4'").arg(prefix).arg(code).arg(description, path);
}

void make_dirs(const QString &dir)
{
    std::error_code error;
    // The overload with an error code does not throw, which leaves room for the check below.
    std::filesystem::create_directories(to_fs_path(dir), error);
    if (!error)
        return;
    // create_directories reports an existing folder as success, but a racing
    // thread may have made it between its check and its mkdir.
    if (QFileInfo(dir).isDir())
        return;
    throw_file_system_error(error, dir);
}

void replace_file(const QString &from, const QString &to)
{
    // A failure is reported under the target's name, not the source's.
    if (const std::error_code error = rename_over(from, to))
        throw_file_system_error(error, to);
}

} // namespace mirdavel::platform
