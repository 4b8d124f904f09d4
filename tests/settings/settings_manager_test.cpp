#include "support/printers.h"
#include "settings/settings_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <utility>

using namespace mirdavel;
using namespace mirdavel::settings;

namespace {

// Gives each test its own configuration folder and product name, and works on the settings file
// directly, so that what the store writes is checked without its own reading code.
class Settings : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_old_config = qgetenv("XDG_CONFIG_HOME");
        // Only the rule for systems other than Windows and macOS reads this variable, so the
        // fixture relies on running on such a system. Without it the tests would write into the
        // user's own settings.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        // Set before each test, so the empty name that one of them leaves behind does not reach
        // the next.
        qputenv("PRODUCT_NAME", "Mirdavel");
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", m_old_config); }

    // Built by hand and not asked from the store, so that it can serve to check path().
    QString file_path() const { return config.filePath(QStringLiteral("Mirdavel/settings.json")); }

    void write_file(const QByteArray &content) const
    {
        QDir().mkpath(config.filePath(QStringLiteral("Mirdavel")));
        QFile file(file_path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A file that cannot be opened gives a text of its own, so that it is not mistaken for an
    // empty file.
    QByteArray read_file() const
    {
        QFile file(file_path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir config;
    QByteArray m_old_config;
};

TEST_F(Settings, FolderAndNameFollowTheProduct)
{
    SettingsManager store;
    EXPECT_EQ(store.app_name(), QStringLiteral("Mirdavel"));
    EXPECT_EQ(store.path(), file_path());
    // A name given to the constructor wins over PRODUCT_NAME.
    EXPECT_EQ(SettingsManager(QStringLiteral("Other")).app_name(), QStringLiteral("Other"));
    // An empty variable counts as no name, and the built-in one is used.
    qputenv("PRODUCT_NAME", "");
    EXPECT_EQ(SettingsManager().app_name(), QStringLiteral("brenlock_media_splitter"));
}

TEST_F(Settings, FirstSetCreatesTheFileInItsLayout)
{
    SettingsManager store;
    // Reading a missing member gives the default and must not create the file.
    EXPECT_FALSE(store.get_bool(SUPPRESS_FASTMODE_TIP));
    EXPECT_FALSE(QFile::exists(file_path()));
    store.set_bool(SUPPRESS_FASTMODE_TIP, true);
    // The layout is fixed to the byte: two spaces of indent, a space after the colon and no
    // newline at the end.
    EXPECT_EQ(read_file(), QByteArray("{\n  \"suppress_fastmode_tip\": true\n}"));
    // A second store has only the file to read from, so this shows that the value was saved and
    // not just kept in memory.
    EXPECT_TRUE(SettingsManager().get_bool(SUPPRESS_FASTMODE_TIP));
}

TEST_F(Settings, TruthValuesOfStoredMembers)
{
    // Strings and lists count by whether they are empty, not by what they hold: "false" in quotes
    // and [0] are true. Numbers are false only at zero.
    const struct {
        const char *value;
        bool expected;
    } cases[] = {
        {"1", true},   {"\"false\"", true}, {"[0]", true},  {"0.5", true},
        {"0", false},  {"null", false},     {"\"\"", false}, {"[]", false},
        {"{}", false}, {"false", false},    {"0.0", false},
    };
    for (const auto &c : cases) {
        write_file(QByteArray("{\"suppress_fastmode_tip\": ") + c.value + "}");
        // The default passed is the opposite of what is expected, so a store that fell back to it
        // would fail. For null this means that a member present with null is false, even where the
        // default is true.
        EXPECT_EQ(SettingsManager().get_bool(SUPPRESS_FASTMODE_TIP, !c.expected), c.expected) << c.value;
    }
}

TEST_F(Settings, BrokenFilesGiveEmptySettingsAndAreReplaced)
{
    // Some of these are no valid JSON, some are valid but no object, and {} is an object without
    // members. In each case the default true comes back, and the next save writes only the new
    // member.
    for (const char *content : {"[1, 2]", "42", "\"text\"", "{broken", "{}", "\xff\xfe", "null"}) {
        write_file(content);
        SettingsManager store;
        EXPECT_TRUE(store.get_bool(QStringLiteral("x"), true)) << content;
        store.set_bool(SUPPRESS_FASTMODE_TIP, false);
        EXPECT_EQ(read_file(), QByteArray("{\n  \"suppress_fastmode_tip\": false\n}")) << content;
    }
}

TEST_F(Settings, OtherMembersSurviveInOrder)
{
    write_file("{\"zeta\": \"中文\", \"alpha\": [1, {\"b\": null}], \"n\": 1.5}");
    SettingsManager store;
    store.set_bool(SUPPRESS_FASTMODE_TIP, true);
    EXPECT_EQ(QString::fromUtf8(read_file()),
              QStringLiteral("{\n  \"zeta\": \"中文\",\n  \"alpha\": [\n    1,\n    {\n      \"b\": null\n"
                             "    }\n  ],\n  \"n\": 1.5,\n  \"suppress_fastmode_tip\": true\n}"));
}

TEST_F(Settings, EmptyDataSavesTwoBraces)
{
    SettingsManager store;
    // An empty object is written without a line break between its braces.
    store.save();
    EXPECT_EQ(read_file(), QByteArray("{}"));
}

TEST_F(Settings, FailedSaveKeepsTheValueForThisRun)
{
    // A file where the settings folder should be makes every save fail.
    QFile blocker(config.filePath(QStringLiteral("Mirdavel")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SettingsManager store;
    // The folder cannot be created where a file has its name. The failure must not throw or undo
    // the change: the value stays readable from this store.
    store.set_bool(SUPPRESS_FASTMODE_TIP, true);
    EXPECT_TRUE(store.get_bool(SUPPRESS_FASTMODE_TIP));
}

// A settings.json that is a link, to a file or to nothing, is replaced by
// the settings; the file it pointed to (a system file, for root) stays as
// it was, and no temporary file is left beside it.
TEST_F(Settings, ALinkAtTheFileIsReplacedNotWrittenThrough)
{
    QTemporaryDir elsewhere;
    // The second pass has a link to a file that does not exist; writing through it would create
    // that file.
    for (const bool target_exists : {true, false}) {
        const QString target = elsewhere.filePath(target_exists ? QStringLiteral("passwd") : QStringLiteral("absent"));
        if (target_exists) {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("root:x:0:0\n");
        }
        QDir().mkpath(config.filePath(QStringLiteral("Mirdavel")));
        // Clears what the first pass left, as QFile::link does not replace an existing name.
        QFile::remove(file_path());
        ASSERT_TRUE(QFile::link(target, file_path()));
        SettingsManager store;
        store.set_bool(SUPPRESS_FASTMODE_TIP, true);
        // Checked apart from the content, since read_file follows links and would read the same
        // text through one.
        EXPECT_FALSE(QFileInfo(file_path()).isSymLink()) << target_exists;
        EXPECT_EQ(read_file(), QByteArray("{\n  \"suppress_fastmode_tip\": true\n}")) << target_exists;
        QFile file(target);
        if (target_exists) {
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), QByteArray("root:x:0:0\n"));
        } else {
            EXPECT_FALSE(file.exists());
        }
        // Hidden and System are needed for a full listing: names that begin with a dot and broken
        // links would otherwise be left out, and with them a forgotten temporary file.
        EXPECT_EQ(QDir(config.filePath(QStringLiteral("Mirdavel"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("settings.json")});
    }
}

// Members of a type other than asked for read as missing, so each falls
// back to its own default.
TEST_F(Settings, TypedMembersReadOnlyTheirOwnType)
{
    write_file(R"({"text": "出口", "flag": false, "count": 3, "big": 12.5, "null": null,
                   "word": "true", "list": [1], "object": {"a": 1}})");
    SettingsManager store;
    EXPECT_EQ(store.get_text(QStringLiteral("text")), QStringLiteral("出口"));
    // Compared with the value false: an empty optional would not be equal to it, so a stored false
    // is told apart from a missing flag.
    EXPECT_EQ(store.get_flag(QStringLiteral("flag")), false);
    EXPECT_EQ(store.get_int(QStringLiteral("count")), 3);
    for (const char *key : {"flag", "count", "null", "list", "object", "missing"})
        EXPECT_EQ(store.get_text(QString::fromUtf8(key)), std::nullopt) << key;
    // The text "true" is no flag; unlike get_bool, nothing is converted here.
    for (const char *key : {"text", "word", "count", "null", "missing"})
        EXPECT_EQ(store.get_flag(QString::fromUtf8(key)), std::nullopt) << key;
    // 12.5 is not cut to 12 but reads as missing.
    for (const char *key : {"big", "text", "flag", "missing"})
        EXPECT_EQ(store.get_int(QString::fromUtf8(key)), std::nullopt) << key;
    // find does not ask for a type, so it also reaches members that the typed readers have no form
    // for.
    ASSERT_NE(store.find(QStringLiteral("object")), nullptr);
    EXPECT_EQ(store.find(QStringLiteral("missing")), nullptr);
}

// New members go after the notice's own, which keeps its place and form.
TEST_F(Settings, PutKeepsTheMembersBeforeIt)
{
    write_file("{\n  \"suppress_fastmode_tip\": true\n}");
    SettingsManager store;
    store.put(QStringLiteral("output_folder"), "/home/li/出");
    store.put(QStringLiteral("threads"), 3);
    // Putting a name that is already there replaces its value in place: the saved file below has
    // it once, still first.
    store.put(QStringLiteral("suppress_fastmode_tip"), true);
    EXPECT_EQ(read_file(), QByteArray("{\n  \"suppress_fastmode_tip\": true\n}")); // nothing saved yet
    store.save();
    EXPECT_EQ(read_file(), QByteArray("{\n  \"suppress_fastmode_tip\": true,\n  \"output_folder\": \"/home/li/出\",\n"
                                      "  \"threads\": 3\n}"));
}

// A stand-in for the environment: these variables, and no others.
std::function<QString(const char *)> env_of(std::map<std::string, QString> values)
{
    // The map is moved into the function, which can so be returned and used after `values` is
    // gone. A name not in the map gives a null text.
    return [values = std::move(values)](const char *name) {
        const auto it = values.find(name);
        return it == values.end() ? QString() : it->second;
    };
}

TEST(UserConfigDir, FollowsEachSystemsRule)
{
    const QString home = QStringLiteral("/home/li");
    // APPDATA comes before LOCALAPPDATA, and an empty value counts as unset. With neither, Windows
    // uses the home folder itself, while the other systems add a folder of their own below it.
    EXPECT_EQ(_user_config_dir(OsKind::Windows,
                               env_of({{"APPDATA", QStringLiteral("C:\\Roaming")},
                                       {"LOCALAPPDATA", QStringLiteral("C:\\Local")}}),
                               home),
              QStringLiteral("C:\\Roaming"));
    EXPECT_EQ(_user_config_dir(OsKind::Windows,
                               env_of({{"APPDATA", QString()}, {"LOCALAPPDATA", QStringLiteral("C:\\Local")}}),
                               home),
              QStringLiteral("C:\\Local"));
    EXPECT_EQ(_user_config_dir(OsKind::Windows, env_of({}), QStringLiteral("C:\\Users\\li")),
              QStringLiteral("C:\\Users\\li"));
    EXPECT_EQ(_user_config_dir(OsKind::MacOS, env_of({}), QStringLiteral("/Users/li")),
              QStringLiteral("/Users/li/Library/Application Support"));
    EXPECT_EQ(_user_config_dir(OsKind::Other, env_of({{"XDG_CONFIG_HOME", QStringLiteral("/cfg")}}), home),
              QStringLiteral("/cfg"));
    EXPECT_EQ(_user_config_dir(OsKind::Other, env_of({}), home), QStringLiteral("/home/li/.config"));
}

TEST(SettingsLocation, FollowsEachSystemsSeparator)
{
    const QString app = QStringLiteral("Mirdavel");
    // The locations are worked out while the table is built; the loop only compares them. The
    // separator must follow the OsKind passed and not the system running the test: Windows joins
    // the product folder and settings.json with backslashes.
    const struct {
        const char *name;
        SettingsLocation location;
        QString dir;
        QString path;
    } cases[] = {
        {"Windows",
         settings_location(OsKind::Windows, env_of({{"APPDATA", QStringLiteral("C:\\Users\\li\\AppData\\Roaming")}}),
                           QStringLiteral("C:\\Users\\li"), app),
         QStringLiteral("C:\\Users\\li\\AppData\\Roaming\\Mirdavel"),
         QStringLiteral("C:\\Users\\li\\AppData\\Roaming\\Mirdavel\\settings.json")},
        {"MacOS", settings_location(OsKind::MacOS, env_of({}), QStringLiteral("/Users/li"), app),
         QStringLiteral("/Users/li/Library/Application Support/Mirdavel"),
         QStringLiteral("/Users/li/Library/Application Support/Mirdavel/settings.json")},
        {"OtherWithXdg",
         settings_location(OsKind::Other, env_of({{"XDG_CONFIG_HOME", QStringLiteral("/cfg")}}),
                           QStringLiteral("/home/li"), app),
         QStringLiteral("/cfg/Mirdavel"), QStringLiteral("/cfg/Mirdavel/settings.json")},
        {"OtherWithoutXdg", settings_location(OsKind::Other, env_of({}), QStringLiteral("/home/li"), app),
         QStringLiteral("/home/li/.config/Mirdavel"), QStringLiteral("/home/li/.config/Mirdavel/settings.json")},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.location.dir, c.dir) << c.name;
        EXPECT_EQ(c.location.path, c.path) << c.name;
    }
}

} // namespace
