/*
 * Checks the text made from a file system error's code, description and path: Windows errors are
 * marked WinError, the others Errno, and the path follows in single quotes.
 */
#include "support/printers.h"
#include "platform/paths.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

TEST(FileSystemErrorText, FollowsEachSystemsWording)
{
    // In the Windows row the doubled backslashes are only C++ escapes: the path must appear with
    // single ones, exactly as it was passed in.
    const struct {
        const char *name;
        OsKind os;
        int code;
        const char *description;
        const char *path;
        const char *text;
    } cases[] = {
        {"Windows", OsKind::Windows, 5, "拒绝访问。", "C:\\out\\a.mp3", "[WinError 5] 拒绝访问。: 'C:\\out\\a.mp3'"},
        {"MacOS", OsKind::MacOS, 13, "Permission denied", "/Users/li/out/a.mp3",
         "[Errno 13] Permission denied: '/Users/li/out/a.mp3'"},
        {"Other", OsKind::Other, 28, "No space left on device", "/home/li/out/a.mp3",
         "[Errno 28] No space left on device: '/home/li/out/a.mp3'"},
        // A percent sign in the name is no placeholder.
        {"PercentInThePath", OsKind::Other, 2, "No such file or directory", "/out/100%1.mp3",
         "[Errno 2] No such file or directory: '/out/100%1.mp3'"},
    };
    // The row's name is printed on failure, since the loop reports the same source line for each
    // row.
    for (const auto &c : cases) {
        EXPECT_EQ(file_system_error_text(c.os, c.code, QString::fromUtf8(c.description),
                                         QString::fromUtf8(c.path)),
                  QString::fromUtf8(c.text))
            << c.name;
    }
}

} // namespace
