/*
 * Checks where the program looks for ffmpeg, ffprobe and ffplay, and which place wins. A
 * SearchContext carries what the lookup depends on: the system, the root folders, the working
 * folder, a function that stands for PATH and a provider folder. search_roots makes the roots from
 * the program and working folders, _candidate_dirs spreads them into an ordered list of folders,
 * and _find_bin and get_ff_paths give the tools found. The fixture tests use real files in a
 * temporary folder; the others work on path texts alone, so Windows rules can be checked on any
 * system.
 */
#include "support/printers.h"
#include "platform/tool_locator.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using namespace mirdavel;
using namespace mirdavel::platform;

namespace {

// Makes the parent folders and an executable file. A failed ASSERT_TRUE returns from this helper
// only, and the calling test goes on.
void make_tool(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner | QFile::ExeUser);
}

// A lookup context over real temporary folders: `path_dirs` plays PATH.
SearchContext context_for(const QString &program_dir, const QString &working_dir,
                          const QStringList &path_dirs, const QString &provider_dir = {})
{
    SearchContext context;
    context.os = OsKind::Other;
    context.roots = search_roots(OsKind::Other, program_dir, working_dir);
    context.working_dir = working_dir;
    // The list is captured by value, as the function lives on in the returned context.
    // findExecutable searches the real PATH when its list is empty, so each test passes at least
    // one folder, if need be one that does not exist.
    context.find_on_path = [path_dirs](const QString &name) {
        return QStandardPaths::findExecutable(name, path_dirs);
    };
    context.provider_dir = provider_dir;
    return context;
}

class ToolLocator : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so each starts with an empty folder, which is
    // removed with its content afterwards.
    QTemporaryDir tmp;
    // Gives a path only; nothing is created.
    QString dir(const QString &name) const { return tmp.filePath(name); }
};

TEST_F(ToolLocator, CandidateFoldersComeInOrderAndOnce)
{
    // Only some of the expected folders are made. The list names places to look, so app/ffmpeg/bin
    // and app/bin are expected in it although they do not exist.
    make_tool(dir(QStringLiteral("path1/ffmpeg")));
    make_tool(dir(QStringLiteral("app/ffbin/ffprobe")));
    make_tool(dir(QStringLiteral("cache/ffmpeg")));
    const QString app = dir(QStringLiteral("app"));
    const QString work = dir(QStringLiteral("work"));
    const SearchContext context = context_for(
        app, work, {dir(QStringLiteral("path1")), app + QStringLiteral("/ffbin")},
        dir(QStringLiteral("cache")));

    // The program folder fills three of the roots but is listed once. A root gives five folders:
    // itself, ffmpeg/bin, ffmpeg, ffbin and bin. After the roots come the folders of tools found
    // on PATH, then the provider folder.
    const QStringList expected = {
        app,
        app + QStringLiteral("/ffmpeg/bin"),
        app + QStringLiteral("/ffmpeg"),
        app + QStringLiteral("/ffbin"),
        app + QStringLiteral("/bin"),
        // Neither the working folder, nor the Windows folder, which would
        // land in it as a relative path.
        dir(QStringLiteral("path1")),
        // The ffprobe on PATH lies in a root's ffbin: it keeps that place.
        dir(QStringLiteral("cache")),
    };
    EXPECT_EQ(_candidate_dirs(context), expected);
}

TEST_F(ToolLocator, FindsToolsInTheirOrder)
{
    const QString app = dir(QStringLiteral("app"));
    const QString path_dir = dir(QStringLiteral("path"));
    // Each tool is looked for on its own: ffmpeg is in both places and comes from ffbin, while
    // ffprobe is only on PATH. A tool found nowhere is an empty optional and does not spoil the
    // others.
    make_tool(app + QStringLiteral("/ffbin/ffmpeg"));
    make_tool(path_dir + QStringLiteral("/ffmpeg"));
    make_tool(path_dir + QStringLiteral("/ffprobe"));
    const SearchContext context = context_for(app, dir(QStringLiteral("work")), {path_dir});

    // The packaged ffbin wins over PATH; names without ".exe" are found.
    const ToolPaths paths = get_ff_paths(context);
    EXPECT_EQ(paths.ffmpeg, app + QStringLiteral("/ffbin/ffmpeg"));
    EXPECT_EQ(paths.ffprobe, path_dir + QStringLiteral("/ffprobe"));
    EXPECT_FALSE(paths.ffplay.has_value());

    // A file with the ".exe" name in a candidate folder is taken first.
    make_tool(app + QStringLiteral("/ffmpeg.exe"));
    // The context was built before this file was made, so the lookup has to read the folders when
    // it is called. The exact name in the program folder also comes before the ffmpeg without
    // ".exe" in ffbin.
    EXPECT_EQ(_find_bin(QStringLiteral("ffmpeg.exe"), context), app + QStringLiteral("/ffmpeg.exe"));
}

TEST_F(ToolLocator, AFolderNamedLikeTheToolIsNoTool)
{
    const QString work = dir(QStringLiteral("work"));
    QDir().mkpath(work + QStringLiteral("/ffmpeg/bin"));
    const SearchContext context =
        context_for(dir(QStringLiteral("app")), work, {dir(QStringLiteral("empty"))});
    EXPECT_FALSE(_find_bin(QStringLiteral("ffmpeg.exe"), context).has_value());
}

TEST_F(ToolLocator, TheWorkingFolderCountsOnlyAsTheProgramsOwn)
{
    const QString app = dir(QStringLiteral("app"));
    const QString work = dir(QStringLiteral("work"));
    make_tool(work + QStringLiteral("/ffmpeg"));
    make_tool(work + QStringLiteral("/bin/ffprobe"));
    const QStringList path = {dir(QStringLiteral("empty"))};

    // Both lookups see the same files on disk; only the program folder differs. Tools lying in a
    // working folder that is not the program's own must not be picked up, whoever put them there.
    const ToolPaths elsewhere = get_ff_paths(context_for(app, work, path));
    EXPECT_FALSE(elsewhere.ffmpeg.has_value());
    EXPECT_FALSE(elsewhere.ffprobe.has_value());

    const ToolPaths own = get_ff_paths(context_for(work, work, path));
    EXPECT_EQ(own.ffmpeg, work + QStringLiteral("/ffmpeg"));
    EXPECT_EQ(own.ffprobe, work + QStringLiteral("/bin/ffprobe"));
}

TEST_F(ToolLocator, FindsToolsOnlyOnPathAndInTheProvider)
{
    const QString path_dir = dir(QStringLiteral("path"));
    const QString cache = dir(QStringLiteral("cache"));
    make_tool(path_dir + QStringLiteral("/ffmpeg"));
    make_tool(cache + QStringLiteral("/ffprobe"));
    // ffprobe is in the provider folder alone, so the two paths come from different folders.
    const SearchContext context =
        context_for(dir(QStringLiteral("app")), dir(QStringLiteral("work")), {path_dir}, cache);
    const ToolPaths paths = get_ff_paths(context);
    EXPECT_EQ(paths.ffmpeg, path_dir + QStringLiteral("/ffmpeg"));
    EXPECT_EQ(paths.ffprobe, cache + QStringLiteral("/ffprobe"));
}

TEST(ToolCacheDir, FollowsEachSystemsRule)
{
    // Both variables are set for each system that uses `lookup`, so the macOS case also shows that
    // it takes neither of them and builds on the home folder.
    const std::map<std::string, QString> env = {
        {"LOCALAPPDATA", QStringLiteral("C:\\Users\\Li\\AppData\\Local")},
        {"XDG_DATA_HOME", QStringLiteral("/data")},
    };
    const auto lookup = [&env](const char *name) {
        const auto it = env.find(name);
        return it == env.end() ? QString() : it->second;
    };
    // An environment with no variable set. Windows then gives an empty path, although the home
    // folder is known; Linux falls back to .local/share below home, and gives an empty path only
    // when home is empty too.
    const auto nothing = [](const char *) { return QString(); };

    EXPECT_EQ(tool_cache_dir(OsKind::Windows, lookup, QStringLiteral("C:\\Users\\Li")),
              QStringLiteral("C:\\Users\\Li\\AppData\\Local\\Mirdavel\\ffbin"));
    EXPECT_EQ(tool_cache_dir(OsKind::Windows, nothing, QStringLiteral("C:\\Users\\Li")), QString());
    EXPECT_EQ(tool_cache_dir(OsKind::MacOS, lookup, QStringLiteral("/Users/li")),
              QStringLiteral("/Users/li/Library/Application Support/Mirdavel/ffbin"));
    EXPECT_EQ(tool_cache_dir(OsKind::Other, lookup, QStringLiteral("/home/li")),
              QStringLiteral("/data/Mirdavel/ffbin"));
    EXPECT_EQ(tool_cache_dir(OsKind::Other, nothing, QStringLiteral("/home/li")),
              QStringLiteral("/home/li/.local/share/Mirdavel/ffbin"));
    EXPECT_EQ(tool_cache_dir(OsKind::Other, nothing, QString()), QString());
}

TEST(NormalizeDir, FollowsEachSystemsPathRules)
{
    // Relative folders are joined to the working folder, then "." and ".." are resolved and
    // doubled or trailing separators dropped: `C:\a\\b\..\c\` becomes `C:\a\c`. A Windows path
    // with a leading backslash but no drive takes the drive of the working folder, so `\tools` in
    // `D:\work` is `D:\tools`. A network path keeps its server and share. Outside Windows a
    // backslash is an ordinary character, so `C:\FFmpeg\bin` is one relative name and lands below
    // /work.
    const struct {
        OsKind os;
        const char *dir, *working, *expected;
    } cases[] = {
        {OsKind::Windows, "C:/Program Files/App/./ffbin", "D:\\x", "C:\\Program Files\\App\\ffbin"},
        {OsKind::Windows, "ffmpeg\\bin", "D:\\work", "D:\\work\\ffmpeg\\bin"},
        {OsKind::Windows, "C:\\FFmpeg\\bin", "D:\\work", "C:\\FFmpeg\\bin"},
        {OsKind::Windows, "C:\\a\\\\b\\..\\c\\", "D:\\", "C:\\a\\c"},
        {OsKind::Windows, "\\tools", "D:\\work", "D:\\tools"},
        {OsKind::Windows, "\\\\server\\share\\ff\\..\\bin", "D:\\", "\\\\server\\share\\bin"},
        {OsKind::Other, "ffmpeg/bin", "/work", "/work/ffmpeg/bin"},
        {OsKind::Other, "/opt//ff/./bin/../", "/work", "/opt/ff"},
        {OsKind::Other, "C:\\FFmpeg\\bin", "/work", "/work/C:\\FFmpeg\\bin"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(normalize_dir(QString::fromLatin1(c.dir), QString::fromLatin1(c.working), c.os),
                  QString::fromLatin1(c.expected))
            << c.dir;
    }
}

TEST(SearchRoots, TheWorkingFolderOnlyWhenItIsTheExecutablesFolder)
{
    // The list has four places: three made from the executable's folder, then the working folder
    // or an empty text that holds its place. On macOS the first is the Resources folder beside
    // MacOS. Folders are compared by meaning but returned as spelled: `c:\apps\mirdavel\` matches
    // `C:/Apps/Mirdavel` and keeps its own case and trailing backslash.
    const struct {
        OsKind os;
        const char *exe_dir, *working_dir;
        QStringList roots;
    } cases[] = {
        {OsKind::Windows, "C:\\Apps\\Mirdavel", "C:\\Users\\Li\\Downloads",
         {u"C:\\Apps\\Mirdavel"_qs, u"C:\\Apps\\Mirdavel"_qs, u"C:\\Apps\\Mirdavel"_qs, QString()}},
        // Windows paths ignore case and the kind of separator.
        {OsKind::Windows, "C:/Apps/Mirdavel", "c:\\apps\\mirdavel\\",
         {u"C:/Apps/Mirdavel"_qs, u"C:/Apps/Mirdavel"_qs, u"C:/Apps/Mirdavel"_qs, u"c:\\apps\\mirdavel\\"_qs}},
        {OsKind::MacOS, "/Applications/Mirdavel.app/Contents/MacOS", "/Users/li",
         {u"/Applications/Mirdavel.app/Contents/Resources"_qs, u"/Applications/Mirdavel.app/Contents/MacOS"_qs,
          u"/Applications/Mirdavel.app/Contents/MacOS"_qs, QString()}},
        {OsKind::MacOS, "/Applications/Mirdavel.app/Contents/MacOS", "/Applications/Mirdavel.app/Contents/MacOS/",
         {u"/Applications/Mirdavel.app/Contents/Resources"_qs, u"/Applications/Mirdavel.app/Contents/MacOS"_qs,
          u"/Applications/Mirdavel.app/Contents/MacOS"_qs, u"/Applications/Mirdavel.app/Contents/MacOS/"_qs}},
        {OsKind::Other, "/opt/mirdavel", "/tmp/shared",
         {u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, QString()}},
        {OsKind::Other, "/opt/mirdavel", "/opt/mirdavel/./",
         {u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, u"/opt/mirdavel/./"_qs}},
        // Elsewhere case matters: another folder.
        {OsKind::Other, "/opt/mirdavel", "/opt/Mirdavel",
         {u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, u"/opt/mirdavel"_qs, QString()}},
        // An unknown executable folder makes no working folder its own.
        {OsKind::Other, "", "/tmp/shared", {QString(), QString(), QString(), QString()}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(search_roots(c.os, QString::fromLatin1(c.exe_dir), QString::fromLatin1(c.working_dir)),
                  c.roots)
            << c.exe_dir << " | " << c.working_dir;
    }
}

TEST(CandidateDirs, WindowsRootsAndFixedFolder)
{
    SearchContext context;
    context.os = OsKind::Windows;
    // One folder in two spellings and an empty root: after normalizing they must give a single set
    // of five folders, with backslashes, and the empty root must add nothing.
    context.roots = {QStringLiteral("C:/Apps/Mirdavel"), QStringLiteral("C:/Apps/Mirdavel"),
                     QString(), QStringLiteral("C:\\Apps\\Mirdavel")};
    context.working_dir = QStringLiteral("C:\\Apps\\Mirdavel");
    // Answers for ffmpeg.exe alone; the empty answer for another tool adds no folder. The folder
    // of the file found follows those of the roots.
    context.find_on_path = [](const QString &name) {
        return name == QStringLiteral("ffmpeg.exe") ? QStringLiteral("C:\\FFmpeg\\bin\\ffmpeg.exe")
                                                    : QString();
    };
    EXPECT_EQ(_candidate_dirs(context),
              (QStringList{QStringLiteral("C:\\Apps\\Mirdavel"),
                           QStringLiteral("C:\\Apps\\Mirdavel\\ffmpeg\\bin"),
                           QStringLiteral("C:\\Apps\\Mirdavel\\ffmpeg"),
                           QStringLiteral("C:\\Apps\\Mirdavel\\ffbin"),
                           QStringLiteral("C:\\Apps\\Mirdavel\\bin"),
                           QStringLiteral("C:\\FFmpeg\\bin")}));
}

} // namespace
