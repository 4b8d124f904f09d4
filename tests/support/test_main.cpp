#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The tests compare the source (Chinese) texts, in this process and in
    // the command lines it starts, whatever the machine's locale.
    qputenv("MIRDAVEL_LANG", "zh");
    // Tool lookups must not pick up a tool cache of the machine's user.
    QTemporaryDir data_home;
    qputenv("XDG_DATA_HOME", data_home.path().toUtf8());
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
