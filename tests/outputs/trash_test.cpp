#include "support/printers.h"
#include "outputs/trash.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::outputs;

namespace {

// The home trash lives in the user's data folder; without one there is no
// home trash, never one under the root or the working folder.
TEST(TrashRules, TheUsersDataFolder)
{
    const struct {
        const char *xdg_data_home;
        const char *home;
        const char *folder;
    } cases[] = {
        {"/data", "/home/li", "/data"},
        {"/data/", "", "/data"},
        {"", "/home/li", "/home/li/.local/share"},
        {"relative/data", "/home/li", "/home/li/.local/share"},
        {"", "", ""},
        {"relative/data", "", ""},
        {"", "relative", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(user_data_folder(QString::fromUtf8(c.xdg_data_home), QString::fromUtf8(c.home)),
                  QString::fromUtf8(c.folder))
            << c.xdg_data_home << " | " << c.home;
    }
}

} // namespace
