#include "support/printers.h"
#include "support/conditions.h"
#include "common/error.h"
#include "outputs/output_folders.h"
#include "outputs/temporary_outputs.h"
#include "split/source_names.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::outputs;

namespace {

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

// A job's output folder is read once. It reads it again for a stem only
// when another writer may have changed that stem's names since: the stem's
// record appeared, changed or went, or the stem's lock stood in the folder
// when it was read. What the job writes itself it knows; a name removed by
// hand is dropped without reading the folder again.
TEST(OutputFolders, AJobReadsAFolderAgainOnlyForAStemAnotherWriterHeld)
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

    const OutputFolders folders(OutputFolders::Writes::Real, split::stems_named_in);
    const OutputFolder folder = folders.at(dir);
    const std::int64_t before = folder_listings();
    const auto readings = [before] { return folder_listings() - before; };
    const auto names = [&folder](const char *stem) { return folder.names_of(QString::fromUtf8(stem)); };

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
        const std::shared_ptr<void> held = folder.hold_set(QStringLiteral("E"));
        folder.write(QStringLiteral("E_part1.mp3"), "x");
        folder.write(QStringLiteral("E_part2.mp3"), "x");
        folder.rename(QStringLiteral("E_part1.mp3"), QStringLiteral("E_part1 Intro.mp3"));
        folder.write(QStringLiteral(".E.mirdavel-set"), "{}");
        EXPECT_EQ(names("E"), (QStringList{QStringLiteral("E_part1 Intro.mp3"), QStringLiteral("E_part2.mp3")}));
        // Read again meanwhile, the folder shows E's lock: the job's own.
        write_file(at(".G.mirdavel-set"), "{}");
        EXPECT_TRUE(names("G").isEmpty());
        EXPECT_EQ(readings(), 4);
        folder.remove(QStringLiteral(".E.mirdavel-set"));
        EXPECT_EQ(names("E"), (QStringList{QStringLiteral("E_part1 Intro.mp3"), QStringLiteral("E_part2.mp3")}));
        folder.write(QStringLiteral(".E.mirdavel-set"), "{}");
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
    const QStringList removed = folder.remove_leftovers(names("F"), [](const QString &) { return true; });
    EXPECT_EQ(removed, QStringList{QStringLiteral(".mirdavel-abcdefghijkl.F_part00001.mp3")});
    EXPECT_TRUE(names("F").isEmpty());

    ASSERT_TRUE(QFile::remove(at("C_part1.mp3")));
    EXPECT_TRUE(names("C").isEmpty());
    EXPECT_EQ(readings(), 6);
}

// What an output folder writes whole (piece reports, set records) goes in under a
// fresh name and is renamed over its final name: a link planted there, to
// a file or to nothing, is replaced, and the file it points to never written.
TEST(WholeFiles, ALinkAtTheNameIsReplacedNotWrittenThrough)
{
    QTemporaryDir out;
    QTemporaryDir elsewhere;
    const QString name = out.filePath(QStringLiteral("talk_pieces.csv"));
    const OutputFolder folder = OutputFolders::plain().at(out.path());
    for (const bool target_exists : {true, false}) {
        const QString target = elsewhere.filePath(target_exists ? QStringLiteral("kept") : QStringLiteral("absent"));
        if (target_exists)
            write_file(target, "precious");
        QFile::remove(name);
        ASSERT_TRUE(QFile::link(target, name));
        folder.write(QStringLiteral("talk_pieces.csv"), "report");
        EXPECT_FALSE(QFileInfo(name).isSymLink()) << target_exists;
        EXPECT_EQ(test_support::file_bytes(name), "report") << target_exists;
        if (target_exists)
            EXPECT_EQ(test_support::file_bytes(target), "precious");
        else
            EXPECT_FALSE(QFileInfo::exists(target));
        EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("talk_pieces.csv")});
    }
}

// A link planted where a set's lock file goes is never followed: the lock
// is created only as a new file, so the link's target keeps its content.
TEST(WholeFiles, ALinkAtTheLockFileIsNeverWrittenThrough)
{
    QTemporaryDir out;
    QTemporaryDir elsewhere;
    const QString target = elsewhere.filePath(QStringLiteral("kept"));
    write_file(target, "precious");
    ASSERT_TRUE(QFile::link(target, out.filePath(set_lock_name(QStringLiteral("talk")))));
    try {
        OutputFolders::plain().at(out.path()).hold_set(QStringLiteral("talk"));
    } catch (const Error &) {
        // Refusing the set is fine; writing through the link is not.
    }
    EXPECT_EQ(test_support::file_bytes(target), "precious");
}

} // namespace

namespace {

// A temporary name says which process writes it, and a name that says
// nothing (another format, a pid that cannot be) names no owner.
TEST(TemporaryNames, NameTheirWritingProcess)
{
    const QString name = QFileInfo(temporary_outputs(RunOutputs::file(QStringLiteral("/x/Talk_part1.mp3"))).path).fileName();
    EXPECT_EQ(owner_of(name), QCoreApplication::applicationPid()) << qPrintable(name);
    EXPECT_EQ(final_name_of(name), QStringLiteral("Talk_part1.mp3"));
    EXPECT_EQ(name.size(), QStringLiteral("Talk_part1.mp3").size() + temporary_name_overhead());
    EXPECT_EQ(owner_of(QStringLiteral(".mirdavel-abcdefghijkl.Talk_part1.mp3")), std::nullopt);
    EXPECT_EQ(owner_of(QStringLiteral(".mirdavel-9zzzzzzzzzzz.Talk_part1.mp3")), std::nullopt);
    EXPECT_EQ(owner_of(QStringLiteral(".mirdavel-3abcdefghijk.Talk_part1.mp3")), QStringLiteral("abc").toLongLong(nullptr, 36));
    EXPECT_EQ(owner_of(QStringLiteral("Talk_part1.mp3")), std::nullopt);
}

} // namespace
