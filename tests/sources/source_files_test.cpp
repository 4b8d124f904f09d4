/*
 * Checks how paths that were given or dropped become the list of source files. The SourceFiles
 * fixture builds small trees in a temporary folder and compares the whole lists from _expand_dirs
 * and _expand_to_files, so order, repeats and omissions all count. The flag after the paths asks
 * for sub-folders too, and an optional list receives a line for entries that had to be skipped.
 * The rules for names, for natural order and for dropped text are checked on plain strings,
 * without files.
 */
#include "support/printers.h"
#include "support/media.h"
#include "sources/source_files.h"
#include "split/source_facts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

using namespace mirdavel::sources;

namespace {

class SourceFiles : public ::testing::Test {
protected:
    // Creates the file along with the folders above it and returns its path, so a test can put the
    // result straight into the expected list.
    QString touch(const QString &relative) const { return test_support::touch_file(tmp.filePath(relative)); }
    QString path(const QString &relative) const { return tmp.filePath(relative); }

    QTemporaryDir tmp;
};

TEST(MediaTest, ExtensionsAndTraps)
{
    // Pins the size of the set, so adding or removing an extension must be repeated here.
    EXPECT_EQ(_media_exts().size(), 32);
    // The last extension decides, in any letter case: "e.tar.m4a" counts as m4a.
    for (const char *name : {"a.mp3", "B.MP4", "x/y.z/talk.Flac", "c.3g2", "d.vob", "e.tar.m4a", "f..mp3", "g.M4B", "h.oga", "i.flv"})
        EXPECT_TRUE(_is_media(QString::fromUtf8(name))) << name;
    // A name that is nothing but dots before the extension is no media file, so "..mp3" fails
    // where "f..mp3" above passes. Only the last part of a path counts, hence "dir.mp3/file" fails
    // too.
    for (const char *name : {".mp3", "..mp3", "a.mp4.txt", "c.ape", "d.alac", "mp3", "dir.mp3/file",
                             "e.", ""})
        EXPECT_FALSE(_is_media(QString::fromUtf8(name))) << name;
}

// A container taken for video is a media file: a folder gives it like any
// other, never leaves it out without a word.
TEST_F(SourceFiles, AFolderGivesEveryContainerTakenForVideo)
{
    const QStringList candidates = {QStringLiteral("3g2"), QStringLiteral("3gp"), QStringLiteral("asf"),
                                    QStringLiteral("avi"), QStringLiteral("f4v"), QStringLiteral("flv"),
                                    QStringLiteral("m2ts"), QStringLiteral("m4v"), QStringLiteral("mkv"),
                                    QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("mpeg"),
                                    QStringLiteral("mpg"), QStringLiteral("mts"), QStringLiteral("ogv"),
                                    QStringLiteral("rm"), QStringLiteral("ts"), QStringLiteral("vob"),
                                    QStringLiteral("webm"), QStringLiteral("wmv")};
    QStringList expected;
    for (const QString &extension : candidates) {
        // is_video() decides which candidates matter, so the two modules are held to agree and
        // this list is no second rule.
        if (!mirdavel::split::is_video({}, extension))
            continue;
        EXPECT_TRUE(_is_media(QStringLiteral("clip.") + extension)) << qPrintable(extension);
        expected << touch(QStringLiteral("clips/clip.") + extension);
    }
    // Guards against an empty pass: if is_video() refused every candidate, both lists would be
    // empty and equal.
    ASSERT_TRUE(expected.contains(path(QStringLiteral("clips/clip.flv"))));
    QStringList walked = _expand_dirs({path(QStringLiteral("clips"))}, false);
    // Order is left to other tests; sorting both lists compares only what they contain.
    walked.sort();
    expected.sort();
    EXPECT_EQ(walked, expected);
}

TEST_F(SourceFiles, WalksPassOverTheProgramsOwnOutputFolders)
{
    const QString source = touch(QStringLiteral("talks/a.mp3"));
    touch(QStringLiteral("talks/split_output/a_part1.mp3"));
    // An output folder inside another one is passed over together with its parent.
    touch(QStringLiteral("talks/split_output/split_output/a_part1_part1.mp3"));
    touch(QStringLiteral("talks/trim_output/a_trim.mp3"));
    // Both entry points must leave the output folders out, so the walk is checked through each of
    // them.
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("talks"))}, true), QStringList{source});
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("talks"))}, true), QStringList{source});
    // Chosen on purpose, such a folder still gives its files.
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("talks/split_output"))}, false),
              QStringList{path(QStringLiteral("talks/split_output/a_part1.mp3"))});
}

TEST(TrashFolders, NamesBySystem)
{
    using mirdavel::OsKind;
    // After ".Trash-" only digits to the end of the name count: "-1000" is trash, while "-", "-x"
    // and "-0 old" are not. Letter case matters, except for $Recycle.Bin on Windows.
    const struct {
        const char *name;
        OsKind os;
        bool trash;
    } cases[] = {
        {".Trash", OsKind::Other, true},          {".Trash-0", OsKind::Other, true},
        {".Trash-1000", OsKind::Other, true},     {".Trashes", OsKind::MacOS, true},
        {"$RECYCLE.BIN", OsKind::Windows, true},  {"$Recycle.Bin", OsKind::Windows, true},
        {"$Recycle.Bin", OsKind::Other, false},   {".Trash-", OsKind::Other, false},
        {".Trash-x", OsKind::Other, false},       {".trash", OsKind::Other, false},
        {"Trash", OsKind::Other, false},          {".Trash-0 old", OsKind::Other, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(is_trash_folder(QString::fromUtf8(c.name), c.os), c.trash) << c.name;
}

// A rerun sends replaced pieces to the trash, on a mounted volume into a
// trash folder at its top; a later walk of that volume must not take them
// for sources and cut them again into the trash.
TEST_F(SourceFiles, WalksPassOverTrashFolders)
{
    const QString source = touch(QStringLiteral("mount/talk.mp3"));
    touch(QStringLiteral("mount/.Trash-0/files/talk_part1.mp3"));
    touch(QStringLiteral("mount/.Trash/talk_part2.mp3"));
    // Written in capitals, this folder is passed over here as well, although the table above takes
    // the spelling "$Recycle.Bin" for trash on Windows only.
    touch(QStringLiteral("mount/$RECYCLE.BIN/S-1-5-21/$R1.mp3"));
    // A name that merely looks like a trash folder is walked as usual, and its file comes after
    // the files of the top folder.
    const QString not_trash = touch(QStringLiteral("mount/.Trash-x/kept.mp3"));
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("mount"))}, true), (QStringList{source, not_trash}));
}

// Entries named as media that a walk cannot take are named, one line each,
// never dropped in silence.
TEST_F(SourceFiles, EntriesThatCannotBeTakenAreNamed)
{
    const QString good = touch(QStringLiteral("top/good.mp3"));
    // Kept as bytes because the names below are made of raw bytes, which a QString could not carry
    // unchanged.
    const QByteArray top = QFile::encodeName(path(QStringLiteral("top")));
    // Bytes that are no UTF-8: such names never become text that opens them.
    const QByteArray bad_file = top + "/bad\xff.mp3";
    // Such names are no text to remove them by either.
    struct RawNames {
        std::vector<QByteArray> files;
        QByteArray dir;
        // Runs even when an assertion leaves the test early, and before the fixture removes its
        // folder. Files go first, as rmdir() takes only an empty folder.
        ~RawNames()
        {
            for (const QByteArray &file : files)
                ::unlink(file.constData());
            ::rmdir(dir.constData());
        }
    } raw{{bad_file, top + "/sub\xfe/inner.mp3"}, top + "/sub\xfe"};
    // A failed open() gives -1, and close(-1) fails as well, so this one check covers both calls.
    ASSERT_EQ(::close(::open(bad_file.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(::mkdir(raw.dir.constData(), 0755), 0);
    ASSERT_EQ(::close(::open(raw.files[1].constData(), O_CREAT | O_WRONLY, 0644)), 0);
    // A FIFO has a media name but is no regular file; opening it to read would block until
    // something writes.
    ASSERT_EQ(::mkfifo((top + "/pipe.mp3").constData(), 0644), 0);
    // A folder with a media name: reported when sub-folders are left out, walked when they are
    // asked for.
    QDir().mkpath(path(QStringLiteral("top/folder.mp3")));
    touch(QStringLiteral("top/notes.txt"));
    // These two lie outside "top", so the walks of it do not meet them; they are used only in the
    // last part, where they are given by name.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path(QStringLiteral("fifo.mp3"))).constData(), 0644), 0);
    QDir().mkpath(path(QStringLiteral("empty.mp3")));

    // The lines show such a name as decodeName() renders it, which is good for reading but does
    // not lead back to the file.
    const QString bad_name = QFile::decodeName(bad_file);
    const QString bad_dir = QFile::decodeName(top + "/sub\xfe");
    const QString unrepresentable = QStringLiteral(": 名称含有本系统编码无法表示的字符");
    const QString not_regular = QStringLiteral(": 不是普通文件");

    QStringList lines;
    // The folder "sub\xfe" gets no line here: it is not named as media, and sub-folders were not
    // asked for. "notes.txt" gets none in either mode.
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("top"))}, false, &lines), QStringList{good});
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[跳过] ") + bad_name + unrepresentable,
                                  QStringLiteral("[跳过] ") + path(QStringLiteral("top/folder.mp3")) + not_regular,
                                  QStringLiteral("[跳过] ") + path(QStringLiteral("top/pipe.mp3")) + not_regular}));

    // Walking down: the folder named as media is walked; the folder whose
    // name is no text cannot be.
    lines.clear();
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("top"))}, true, &lines), QStringList{good});
    // The pipe is still reported, "folder.mp3" no longer is, and the folder that cannot be walked
    // comes last, after the entries of "top" itself.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[跳过] ") + bad_name + unrepresentable,
                                  QStringLiteral("[跳过] ") + path(QStringLiteral("top/pipe.mp3")) + not_regular,
                                  QStringLiteral("[跳过] ") + bad_dir + unrepresentable}));

    // Given by name: a FIFO, a device and a folder without media files.
    lines.clear();
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("fifo.mp3")), QStringLiteral("/dev/zero"),
                                path(QStringLiteral("empty.mp3")), good},
                               false, &lines),
              QStringList{good});
    // Given by name, /dev/zero gets a line though its name is not a media name. An empty folder
    // gets a text of its own and not the one for entries that are no regular files, whatever its
    // name ends in.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("[跳过] ") + path(QStringLiteral("fifo.mp3")) + not_regular,
                                  QStringLiteral("[跳过] /dev/zero") + not_regular,
                                  QStringLiteral("[跳过] ") + path(QStringLiteral("empty.mp3"))
                                      + QStringLiteral(": 文件夹中没有媒体文件")}));
}

TEST_F(SourceFiles, FoldersExpandFlatOrRecursive)
{
    touch(QStringLiteral("top/b.mp3"));
    touch(QStringLiteral("top/a.WAV"));
    touch(QStringLiteral("top/notes.txt"));
    touch(QStringLiteral("top/sub/c.mp4"));
    touch(QStringLiteral("top/sub/deeper/d.mkv"));
    touch(QStringLiteral("top/sub2/e.m4a"));
    // Were this link followed, c.mp4 and d.mkv would appear a second time under its path, and a
    // link to a parent folder could make a walk endless.
    QFile::link(path(QStringLiteral("top/sub")), path(QStringLiteral("top/link_to_sub")));
    // A link to a file is taken under its own path, even though its target is in the same list.
    QFile::link(path(QStringLiteral("top/b.mp3")), path(QStringLiteral("top/link.mp3")));

    const QStringList own = {path(QStringLiteral("top/a.WAV")), path(QStringLiteral("top/b.mp3")),
                             path(QStringLiteral("top/link.mp3"))};
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("top"))}, false), own);

    // Own files first, then each sub-folder depth first; the link to a
    // folder is not followed, so c.mp4 stands once.
    const QStringList all = own + QStringList{path(QStringLiteral("top/sub/c.mp4")),
                                              path(QStringLiteral("top/sub/deeper/d.mkv")),
                                              path(QStringLiteral("top/sub2/e.m4a"))};
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("top"))}, true), all);

    // The same folder twice, or a missing one, adds nothing more.
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("top")), path(QStringLiteral("nope")),
                            path(QStringLiteral("top/./"))},
                           false),
              own);
}

// Runs of digits compare by value and letters without case, so "ep2" comes before "ep10" and
// "EP11" after "ep010". The exact spelling decides only between names otherwise equal: "ep2"
// before "ep02", "Talk" before "talk". The rest of the name goes first, so "ep02.mp3" still comes
// before "ep2a.mp3".
TEST(NaturalOrder, DigitsByValueLettersWithoutCase)
{
    // Each name comes before the next.
    const QStringList ordered = {
        QStringLiteral("Ep1.mp3"),    QStringLiteral("ep2.mp3"),       QStringLiteral("ep02.mp3"),
        QStringLiteral("ep2a.mp3"),   QStringLiteral("ep10.mp3"),      QStringLiteral("ep010.mp3"),
        QStringLiteral("EP11.mp3"),   QStringLiteral("ep99999999999999999999.mp3"),
        QStringLiteral("ep100000000000000000000.mp3"),                 QStringLiteral("Talk.mp3"),
        QStringLiteral("talk.mp3"),   QStringLiteral("talk 2.mp3"),    QStringLiteral("talk.part1.mp3"),
        QStringLiteral("第2集.mp3"),
        QStringLiteral("第１０集.mp3"), // full-width digits count by value too
        QStringLiteral("第11集.mp3"),
    };
    // Neighbours are compared both ways, since a sort needs the two answers to be opposite. The
    // long numbers have 20 and 21 digits, more than 64 bits can hold, so digit runs cannot be
    // compared through a built-in integer.
    for (qsizetype i = 0; i + 1 < ordered.size(); ++i) {
        EXPECT_LT(natural_compare(ordered[i], ordered[i + 1]), 0) << qPrintable(ordered[i]) << " < " << qPrintable(ordered[i + 1]);
        EXPECT_GT(natural_compare(ordered[i + 1], ordered[i]), 0) << qPrintable(ordered[i + 1]) << " > " << qPrintable(ordered[i]);
    }
    EXPECT_EQ(natural_compare(QStringLiteral("a10"), QStringLiteral("a10")), 0);
}

TEST_F(SourceFiles, FoldersListInNaturalOrder)
{
    // Made in an order of their own: the file system keeps no name order.
    for (const char *name : {"ep10.mp3", "ep2.mp3", "Ep1.mp3", "ep1 extra.mp3", "sub 10/a.mp3", "sub 9/a.mp3"})
        touch(QStringLiteral("series/") + QString::fromUtf8(name));
    // Plain text order would put "ep10" before "ep2" and "sub 10" before "sub 9". It would also
    // let the space in "ep1 extra.mp3" sort before the dot of "Ep1.mp3" once case is ignored; here
    // the shorter name comes first.
    EXPECT_EQ(_expand_dirs({path(QStringLiteral("series"))}, true),
              (QStringList{path(QStringLiteral("series/Ep1.mp3")), path(QStringLiteral("series/ep1 extra.mp3")),
                           path(QStringLiteral("series/ep2.mp3")), path(QStringLiteral("series/ep10.mp3")),
                           path(QStringLiteral("series/sub 9/a.mp3")), path(QStringLiteral("series/sub 10/a.mp3"))}));
}

TEST_F(SourceFiles, MixedPathsExpandInOrderWithoutRepeats)
{
    const QString a = touch(QStringLiteral("a.mp3"));
    const QString b = touch(QStringLiteral("dir/b.mp4"));
    touch(QStringLiteral("dir/sub/c.mp3"));
    const QString txt = touch(QStringLiteral("d.txt"));
    const QStringList flat = _expand_to_files(
        {a, path(QStringLiteral("dir")), txt, path(QStringLiteral("missing.mp3")),
         path(QStringLiteral("dir/../a.mp3"))},
        false);
    // The text file and the missing path add nothing, and "dir/../a.mp3" is recognised as the
    // first entry. The file in "sub" stays out because sub-folders were not asked for.
    EXPECT_EQ(flat, (QStringList{a, b}));
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("dir"))}, true),
              (QStringList{b, path(QStringLiteral("dir/sub/c.mp3"))}));
    // Paths are compared as exact texts.
    const QString upper = touch(QStringLiteral("A.mp3"));
    // Names that differ only in case stay two sources, as they can be two files.
    EXPECT_EQ(_expand_to_files({a, upper}, false), (QStringList{a, upper}));
}

// A cue sheet given or dropped is a source; a walk leaves sheets out, as
// the album beside each is found there too.
TEST_F(SourceFiles, CueSheetsStandForThemselvesOnlyWhenGiven)
{
    const QString album = touch(QStringLiteral("cd/Album.flac"));
    // The extension in capitals shows that a sheet is recognised in any letter case.
    const QString sheet = touch(QStringLiteral("cd/Album.CUE"));
    EXPECT_TRUE(is_cue_sheet_path(sheet));
    EXPECT_FALSE(is_cue_sheet_path(album));
    // Both stay, in the order given: the sheet does not replace the album it lies beside.
    EXPECT_EQ(_expand_to_files({sheet, album}, false), (QStringList{sheet, album}));
    EXPECT_EQ(_expand_to_files({path(QStringLiteral("cd"))}, true), QStringList{album});
}

TEST(DropText, ListFormAndFallback)
{
    // In list form, braces or double quotes hold a path with spaces together, "{}" is an empty
    // item and is dropped, and a backslash is an ordinary character, as Windows paths need.
    const struct {
        // No text at all and an empty text both give an empty list.
        std::optional<QString> text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("/a/b.mp3 /c/d.mp4"), {QStringLiteral("/a/b.mp3"), QStringLiteral("/c/d.mp4")}},
        {QStringLiteral("{/my music/x y.mp3} /z.mp3"),
         {QStringLiteral("/my music/x y.mp3"), QStringLiteral("/z.mp3")}},
        {QStringLiteral("  {} /q.mp3  "), {QStringLiteral("/q.mp3")}},
        {QStringLiteral("\"/quoted path.mp3\""), {QStringLiteral("/quoted path.mp3")}},
        {QStringLiteral("C:\\Music\\a.mp3"), {QStringLiteral("C:\\Music\\a.mp3")}},
        // Unbalanced braces: the fallback splits at line breaks and ";".
        {QStringLiteral("{/a b.mp3\r\n/c.mp3;  {/d.mp3\"  ;\n"),
         {QStringLiteral("/a b.mp3"), QStringLiteral("/c.mp3"), QStringLiteral("/d.mp3")}},
        {QStringLiteral("{/x}y"), {QStringLiteral("/x}y")}},
        {QStringLiteral("C:\\a\\{b.mp3"), {QStringLiteral("C:\\a\\{b.mp3")}},
        {std::nullopt, {}},
        {QString(), {}},
    };
    // In the fallback each piece loses the blanks, braces and quotes at its ends, and empty pieces
    // are dropped: "  {/d.mp3\"  " becomes "/d.mp3". Braces further in stay, so "{/x}y" gives
    // "/x}y".
    for (const auto &c : cases)
        EXPECT_EQ(_parse_dnd_paths(c.text), c.expected) << qPrintable(c.text.value_or(QStringLiteral("<none>")));
}

} // namespace
