#include "support/printers.h"
#include "support/event_recorder.h"
#include "jobs/channel_reporter.h"
#include "platform/folder_opener.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

TEST(FolderOpener, RunsTheFileManagerAndLogs)
{
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    QFile script(bin.filePath(QStringLiteral("xdg-open")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written aside and renamed: the test reads the record once it exists,
    // which must not be before its text is in it.
    script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1.part' && mv '%1.part' '%1'\n")
                     .arg(record)
                     .toUtf8());
    // Closed before it is run, so that the whole script is on disk.
    script.close();
    script.setPermissions(script.permissions() | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // Put in front of the old PATH: the script is found before a real xdg-open, while sh can still
    // find mv.
    qputenv("PATH", QFile::encodeName(bin.path()) + ':' + path);

    QTemporaryDir folder;
    test_support::EventRecorder events;
    mirdavel::jobs::ChannelReporter reporter(events.channel);
    open_directory(folder.path(), &reporter);
    // The opener runs as a separate process, so its record may appear some time after the call
    // returns.
    EXPECT_TRUE(events.wait_until([&record] { return QFile::exists(record); }, 5000));
    QFile result(record);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    // The script prints its first argument without a line break, so the record must equal the path
    // exactly.
    EXPECT_EQ(QString::fromUtf8(result.readAll()), folder.path());
    EXPECT_EQ(events.logs(), QStringList{QStringLiteral("已打开输出目录: ") + folder.path()});

    open_directory(folder.filePath(QStringLiteral("missing")), &reporter);
    EXPECT_EQ(events.logs().last(),
              QStringLiteral("打开文件夹失败: 文件夹不存在：") + folder.filePath(QStringLiteral("missing")));

    // No file manager at all: the line names the folder and what is missing.
    qputenv("PATH", QFile::encodeName(folder.path()));
    open_directory(folder.path(), &reporter);
    // Restored before the checks.
    qputenv("PATH", path);
    EXPECT_EQ(events.logs().last(),
              QStringLiteral("打开文件夹失败: %1：未找到 xdg-open（未安装 xdg-utils）").arg(folder.path()));
    EXPECT_EQ(missing_opener_text(OsKind::MacOS, QStringLiteral("/Users/li/out")),
              QStringLiteral("/Users/li/out：未找到 open"));
}

} // namespace
