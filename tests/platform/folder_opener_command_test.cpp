/*
 * Pins the exact command for opening a folder on two kinds of system: the opener program first,
 * then the folder as one separate argument.
 */
#include "support/printers.h"
#include "platform/folder_opener.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

TEST(FolderOpener, CommandPerSystem)
{
    EXPECT_EQ(open_directory_command(OsKind::MacOS, QStringLiteral("/Users/li/out")),
              (QStringList{QStringLiteral("open"), QStringLiteral("/Users/li/out")}));
    EXPECT_EQ(open_directory_command(OsKind::Other, QStringLiteral("/home/li/out")),
              (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/home/li/out")}));
}

} // namespace
