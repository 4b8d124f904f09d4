#include "support/printers.h"
#include "split/caching_runner.h"
#include "split/source_names.h"
#include "tools/real_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

// The names of a folder are sorted once by the stems they may be outputs
// of; each stem then finds its own among them.
TEST(CachingRunner, NamesAreSortedByTheStemsTheyMayBelongTo)
{
    const struct {
        const char *name;
        QStringList stems;
    } cases[] = {
        {"01_part1.mp3", {QStringLiteral("01")}},
        {"01_part00002.m4a", {QStringLiteral("01")}},
        {"01_part3 Intro.mp4", {QStringLiteral("01")}},
        {"01_trim.mp3", {QStringLiteral("01")}},
        {"Talk_part3 b_part1.mp3", {QStringLiteral("Talk"), QStringLiteral("Talk_part3 b")}},
        {".mirdavel-abcdefghijkl.01_part1.mp3", {QStringLiteral(".mirdavel-abcdefghijkl.01"), QStringLiteral("01")}},
        {".mirdavel-abcdefghijkl.01_part00001.mp3.csv",
         {QStringLiteral(".mirdavel-abcdefghijkl.01"), QStringLiteral("01")}},
        {"01_pieces.csv", {}},
        {".01.mirdavel-set", {}},
        {".01.lock", {}},
        {"01_partial.mp3", {}},
        {"01_part\xef\xbc\x91.mp3", {}}, // a full-width digit numbers no piece
    };
    for (const auto &c : cases)
        EXPECT_EQ(stems_named_in(QString::fromUtf8(c.name)), c.stems) << c.name;
}

// What another writer does in the folder, as another process would: a
// whole file under a fresh name, then renamed.
void write_file(const QString &path, const QByteArray &content = "x")
{
    QSaveFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    ASSERT_TRUE(file.commit());
}

// A record written a day ago, however coarse the file system's clock.
void make_old(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
}

// A job's runner reads its folder once. It reads it again for a stem only
// when another writer may have changed that stem's names since: the stem's
// record appeared, changed or went, or the stem's lock stood in the folder
// when it was read. What the job writes itself it knows; a name removed by
// hand is dropped without reading the folder again.
TEST(CachingRunner, ReadsTheFolderAgainOnlyForAStemAnotherWriterHeld)
{
    QTemporaryDir tmp;
    const QString dir = tmp.path();
    const auto at = [&dir](const char *name) { return dir + QLatin1Char('/') + QString::fromUtf8(name); };
    write_file(at("A_part1.mp3"));
    write_file(at(".A.mirdavel-set"), "{}");
    make_old(at(".A.mirdavel-set"));
    write_file(at("C_part1.mp3"));
    // Another writer is writing the pieces of D.
    QLockFile other_d(at(".D.lock"));
    ASSERT_TRUE(other_d.tryLock(0));

    const CachingRunner runner(tools::real_runner());
    const std::int64_t before = tools::folder_listings();
    const auto readings = [before] { return tools::folder_listings() - before; };
    const auto names = [&runner, &dir](const char *stem) { return runner.names_in(dir, QString::fromUtf8(stem)); };

    EXPECT_EQ(names("A"), QStringList{QStringLiteral("A_part1.mp3")});
    EXPECT_EQ(readings(), 1);

    // Another writer takes B: its record comes first, then its pieces.
    {
        QLockFile other_b(at(".B.lock"));
        ASSERT_TRUE(other_b.tryLock(0));
        write_file(at(".B.mirdavel-set"), "{}");
        write_file(at("B_part1.mp3"));
    }
    EXPECT_EQ(names("C"), QStringList{QStringLiteral("C_part1.mp3")});
    EXPECT_EQ(names("A"), QStringList{QStringLiteral("A_part1.mp3")});
    EXPECT_EQ(readings(), 1);
    EXPECT_EQ(names("B"), QStringList{QStringLiteral("B_part1.mp3")});
    EXPECT_EQ(readings(), 2);

    // D's writer wrote on after the reading and ended without a word.
    write_file(at("D_part2.mp3"));
    other_d.unlock();
    EXPECT_EQ(names("D"), QStringList{QStringLiteral("D_part2.mp3")});
    EXPECT_EQ(readings(), 3);

    // What the job writes, renames and removes itself.
    {
        const std::shared_ptr<void> held = runner.hold_set(dir, QStringLiteral("E"));
        runner.write_output(at("E_part1.mp3"), "x");
        runner.write_output(at("E_part2.mp3"), "x");
        runner.rename_output(at("E_part1.mp3"), at("E_part1 Intro.mp3"));
        runner.write_output(at(".E.mirdavel-set"), "{}");
        EXPECT_EQ(names("E"), (QStringList{QStringLiteral("E_part1 Intro.mp3"), QStringLiteral("E_part2.mp3")}));
        // Read again meanwhile, the folder shows E's lock: the job's own.
        write_file(at(".G.mirdavel-set"), "{}");
        EXPECT_TRUE(names("G").isEmpty());
        EXPECT_EQ(readings(), 4);
        runner.remove_output(at(".E.mirdavel-set"));
        EXPECT_EQ(names("E"), (QStringList{QStringLiteral("E_part1 Intro.mp3"), QStringLiteral("E_part2.mp3")}));
        runner.write_output(at(".E.mirdavel-set"), "{}");
    }
    EXPECT_EQ(readings(), 4);
    // Another writer takes E after the job let it go.
    write_file(at(".E.mirdavel-set"), "{\"source\": \"elsewhere\"}");
    write_file(at("E_part3.mp3"));
    EXPECT_EQ(names("E"), (QStringList{QStringLiteral("E_part1 Intro.mp3"), QStringLiteral("E_part2.mp3"),
                                       QStringLiteral("E_part3.mp3")}));
    EXPECT_EQ(readings(), 5);

    // Leftovers of a dead run of F were read with the folder; removing
    // them is known too.
    write_file(at(".mirdavel-abcdefghijkl.F_part00001.mp3"));
    write_file(at(".F.mirdavel-set"), "{}");
    make_old(at(".F.mirdavel-set"));
    EXPECT_EQ(names("F"), QStringList{QStringLiteral(".mirdavel-abcdefghijkl.F_part00001.mp3")});
    EXPECT_EQ(readings(), 6);
    const QStringList removed = runner.remove_leftovers(dir, names("F"), [](const QString &) { return true; });
    EXPECT_EQ(removed, QStringList{QStringLiteral(".mirdavel-abcdefghijkl.F_part00001.mp3")});
    EXPECT_TRUE(names("F").isEmpty());

    ASSERT_TRUE(QFile::remove(at("C_part1.mp3")));
    EXPECT_TRUE(names("C").isEmpty());
    EXPECT_EQ(readings(), 6);
}

} // namespace
