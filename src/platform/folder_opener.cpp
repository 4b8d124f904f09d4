#include "platform/folder_opener.h"

#include "common/reporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#ifdef Q_OS_WIN
#include <qt_windows.h>
#include <shellapi.h>
#endif

namespace mirdavel::platform {

namespace {

#ifndef Q_OS_WIN
// Starts the folder-opening command of `os` without waiting; an empty text
// means success, otherwise the reason, which names the folder.
QString start_opener(OsKind os, const QString &folder)
{
    const QStringList command = open_directory_command(os, folder);
    // Looked up first: a failed start would only say "execv: No such file
    // or directory", naming neither the folder nor the missing command.
    const QString program = QStandardPaths::findExecutable(command.first());
    if (program.isEmpty())
        return missing_opener_text(os, folder);
    QProcess process;
    process.setProgram(program);
    process.setArguments(command.mid(1));
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("%1：%2").arg(folder, process.errorString());
    return {};
}
#endif

// Opens the folder; an empty text means success, otherwise the reason,
// which names the folder.
QString try_open(const QString &folder)
{
    if (!QFileInfo(folder).isDir())
        return QCoreApplication::translate("Platform", "文件夹不存在：%1").arg(folder);
#ifdef Q_OS_WIN
    const std::wstring path = QDir::toNativeSeparators(folder).toStdWString();
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result <= 32) {
        return QStringLiteral("%1：[WinError %2] %3")
            .arg(folder)
            .arg(result)
            .arg(qt_error_string(static_cast<int>(result)));
    }
    return {};
#else
    return start_opener(current_os(), folder);
#endif
}

} // namespace

QStringList open_directory_command(OsKind os, const QString &folder)
{
    return {os == OsKind::MacOS ? QStringLiteral("open") : QStringLiteral("xdg-open"), folder};
}

QString missing_opener_text(OsKind os, const QString &folder)
{
    // xdg-open comes in the xdg-utils package on Linux distributions.
    if (os == OsKind::Other)
        return QCoreApplication::translate("Platform", "%1：未找到 xdg-open（未安装 xdg-utils）").arg(folder);
    return QCoreApplication::translate("Platform", "%1：未找到 %2").arg(folder, open_directory_command(os, folder).first());
}

void open_directory(const QString &folder, Reporter *reporter)
{
    const QString failure = try_open(folder);
    if (failure.isEmpty())
        report_log(reporter, QCoreApplication::translate("Platform", "已打开输出目录: %1").arg(folder));
    else
        report_log(reporter, QCoreApplication::translate("Platform", "打开文件夹失败: %1").arg(failure));
}

} // namespace mirdavel::platform
