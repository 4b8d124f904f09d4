/*
 * Runs the command line program as a child process, job after job into one output folder, and
 * judges it by its exit code, its printed lines, the names left in the folder and in the trash,
 * and the lengths of the pieces. The fixture gives each test its own temporary folder with two
 * sources that are both called 01.mp3, and points the program's data folder there so that the
 * trash can be inspected. The order of the runs within a test matters, because each one meets the
 * set that the earlier ones left behind.
 */
#include "support/printers.h"
#include "support/conditions.h"
#include "support/media.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A set of pieces belongs to the source that wrote it: the command line run
// as a user runs it, job after job, into one output folder.
namespace {

using test_support::file_names;
using test_support::media_duration;

class OutputSets : public ::testing::Test {
protected:
    // The media are made once for a suite and copied by each test. The fixtures derived from this
    // one are suites of their own, so this runs again for each of them and fills the shared
    // pointer anew. The lengths differ on purpose: halves of 3 s and 2 s tell whose piece a file
    // is when the names cannot.
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("six.mp3")), 6.0);
        test_support::make_audio(media->filePath(QStringLiteral("four.mp3")), 4.0);
    }
    // Deleting the QTemporaryDir also removes the folder and the media in it.
    static void TearDownTestSuite() { delete media; }

    void SetUp() override
    {
        // Two recordings of one name in two folders.
        first = place("six.mp3", QStringLiteral("course1/01.mp3"));
        second = place("four.mp3", QStringLiteral("course2/01.mp3"));
        // The trash lies under the data folder. Redirecting it keeps the runs away from the user's
        // real trash and lets trash() count what was moved.
        env.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("data")));
    }

    QString place(const char *name, const QString &as) const
    {
        const QString target = tmp.filePath(as);
        // QFile::copy does not create missing folders, so the parent is made first.
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile::copy(media->filePath(QString::fromUtf8(name)), target);
        return target;
    }

    struct Result {
        // Stays -1 for a process that crashed, so a crash is not mistaken for an ordinary exit
        // code.
        int exit_code = -1;
        QStringList out;
    };

    Result run(const QStringList &args, const QProcessEnvironment &with) const
    {
        QProcess process;
        process.setProcessEnvironment(with);
        process.setWorkingDirectory(tmp.path());
        process.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("--out"), tmp.filePath(QStringLiteral("out"))}
                                                    + args);
        // Closing the channel gives the child an end of input, so a read from it cannot wait for
        // an answer. The wait after it has no time limit, as encoding may take long.
        process.closeWriteChannel();
        process.waitForFinished(-1);
        Result result;
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        // The output is kept as whole lines, so a test that looks for a message with contains() on
        // the list needs the complete line to match. Standard error is not part of it.
        result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        return result;
    }
    Result run(const QStringList &args) const { return run(args, env); }

    // Without a name this is the folder itself. It is the folder of the split modes; the trim
    // output has another one, which in_folder() takes from the case.
    QString pieces(const QString &name = {}) const
    {
        return tmp.filePath(QStringLiteral("out/split_output")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    QString trash() const { return tmp.filePath(QStringLiteral("data/Trash/files")); }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
    QString first;
    QString second;
    // Starts from the environment of the test process, so that PATH and the like still reach the
    // child; the tests change single variables.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
};

QString joined(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

// One way of naming a set: the options of the run, the folder it writes to, and the names expected
// for the two sources when both write there.
struct SetCase {
    const char *name;
    std::vector<const char *> args;
    const char *folder;
    // The names of the first source's set and of the second's.
    std::vector<const char *> first_set;
    std::vector<const char *> second_set;
    // In seconds. It differs from the length of the second source's pieces, so a first piece that
    // was overwritten shows.
    double first_length; // of each piece of the first source
};

// GoogleTest finds this through the argument's type and prints the case's name instead of its raw
// bytes.
void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class EachKindOfSet : public OutputSets, public ::testing::WithParamInterface<SetCase> {
protected:
    QStringList args() const
    {
        QStringList list;
        for (const char *arg : GetParam().args)
            list << QString::fromUtf8(arg);
        return list;
    }
    QString in_folder(const char *name) const
    {
        return tmp.filePath(QStringLiteral("out/") + QString::fromUtf8(GetParam().folder) + QLatin1Char('/')
                            + QString::fromUtf8(name));
    }
};

TEST_P(EachKindOfSet, ASourceNeverReplacesAnotherSourcesSetAndReplacesItsOwnThroughTheTrash)
{
    const SetCase &c = GetParam();
    QStringList first_names;
    QStringList all;
    for (const char *name : c.first_set)
        first_names << QString::fromUtf8(name);
    // The first set is compared as the table lists it, so its names must stand there in the order
    // file_names gives. The combined list is sorted, which puts "01 (2)_part1.mp3" before
    // "01_part1.mp3", as a space sorts before an underscore.
    all = first_names;
    for (const char *name : c.second_set)
        all << QString::fromUtf8(name);
    all.sort();
    const QString folder = tmp.filePath(QStringLiteral("out/") + QString::fromUtf8(c.folder));

    // Fatal, because the rest of the test needs a first set to protect.
    ASSERT_EQ(run(args() + QStringList{first}).exit_code, 0);
    ASSERT_EQ(file_names(folder), first_names);

    // Another recording of the same name: its set takes a free stem, and
    // the first set stays whole.
    const QString renamed =
        QStringLiteral("[提示] 01.mp3: 输出文件夹中的“01”片段来自另一个源文件或来源不明，本文件的输出改用名称“01 (2)”");
    const Result other = run(args() + QStringList{second});
    EXPECT_EQ(other.exit_code, 0) << qPrintable(joined(other.out));
    EXPECT_TRUE(other.out.contains(renamed)) << qPrintable(joined(other.out));
    EXPECT_EQ(file_names(folder), all);
    // The names alone would not show an overwritten file. In the "split" case a first piece must
    // still last 3 s, while the second source's pieces last 2 s.
    for (const char *name : c.first_set)
        EXPECT_NEAR(media_duration(in_folder(name)), c.first_length, 0.1) << name;
    // The second source took other names, so nothing had to move.
    EXPECT_EQ(file_names(trash()), QStringList());

    // Each source's rerun finds its own set and replaces it; what it
    // replaced is in the trash.
    const Result again = run(args() + QStringList{second});
    EXPECT_EQ(again.exit_code, 0);
    // The rename is announced again, yet the names in the folder stay the same: the source returns
    // to its "01 (2)" set and does not go on to a third stem.
    EXPECT_TRUE(again.out.contains(renamed)) << qPrintable(joined(again.out));
    EXPECT_EQ(file_names(folder), all);
    // The rerun moves exactly its own earlier files. In the "split" case the trash holds 2 files
    // here, and 2 + 2 = 4 after the first source's rerun.
    EXPECT_EQ(file_names(trash()).size(), static_cast<qsizetype>(c.second_set.size())) << qPrintable(joined(file_names(trash())));
    EXPECT_EQ(run(args() + QStringList{first}).exit_code, 0);
    EXPECT_EQ(file_names(folder), all);
    EXPECT_EQ(file_names(trash()).size(), static_cast<qsizetype>(c.first_set.size() + c.second_set.size()));
    for (const char *name : c.first_set)
        EXPECT_NEAR(media_duration(in_folder(name)), c.first_length, 0.1) << name;
}

// The lengths follow from the 6 s source: two parts give 3 s each, and trimming a head of 1 s
// leaves 5 s. The second source lasts 4 s, which is why its fast pieces are named 00m00s-00m02s
// and 00m02s-00m04s.
INSTANTIATE_TEST_SUITE_P(
    Table, EachKindOfSet,
    ::testing::Values(SetCase{"split", {"--mode", "normal", "--parts", "2"}, "split_output",
                              {"01_part1.mp3", "01_part2.mp3"}, {"01 (2)_part1.mp3", "01 (2)_part2.mp3"}, 3.0},
                      SetCase{"trim", {"--trim-only", "--head", "1"}, "trim_output",
                              {"01_trim.mp3"}, {"01 (2)_trim.mp3"}, 5.0},
                      // Named by a pattern: without the stem, a twin's number
                      // ends each name.
                      SetCase{"pattern_normal", {"--mode", "normal", "--parts", "2", "--name-pattern", "{n:02}"},
                              "split_output", {"01.mp3", "02.mp3"}, {"01 (2).mp3", "02 (2).mp3"}, 3.0},
                      SetCase{"pattern_fast",
                              {"--mode", "fast", "--parts", "2", "--name-pattern", "{stem} {start}-{end}"},
                              "split_output", {"01 00m00s-00m03s.mp3", "01 00m03s-00m06s.mp3"},
                              {"01 (2) 00m00s-00m02s.mp3", "01 (2) 00m02s-00m04s.mp3"}, 3.0},
                      SetCase{"pattern_precise",
                              {"--mode", "precise", "--parts", "2", "--name-pattern", "第{n}段 共{count}段"},
                              "split_output", {"第1段 共2段.m4a", "第2段 共2段.m4a"},
                              {"第1段 共2段 (2).m4a", "第2段 共2段 (2).m4a"}, 3.0}));

// A rerun replaces its own set whatever names the earlier run gave it:
// the record says which files were its own.
TEST_F(OutputSets, ARerunWithAnotherPatternReplacesItsOwnSet)
{
    const QStringList two = {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                             QStringLiteral("2")};
    // Returns the option and its value as a list, ready to be added between the other options and
    // the source.
    const auto pattern = [](const char *text) {
        return QStringList{QStringLiteral("--name-pattern"), QString::fromUtf8(text)};
    };
    ASSERT_EQ(run(two + QStringList{first}).exit_code, 0);
    ASSERT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01_part1.mp3"), QStringLiteral("01_part2.mp3")}));

    // The new names share no number format with the old ones, so the earlier pieces have to be
    // found by something other than the current pattern. Each rerun adds its two replaced files to
    // the trash, which makes the counts 2, 4 and 6.
    ASSERT_EQ(run(two + pattern("{stem} - {n:02}") + QStringList{first}).exit_code, 0);
    EXPECT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01 - 01.mp3"), QStringLiteral("01 - 02.mp3")}));
    EXPECT_EQ(file_names(trash()).size(), 2);

    // These names do not even contain the stem, so the next run cannot tell from them whose pieces
    // they are.
    ASSERT_EQ(run(two + pattern("{n:02} at {start}") + QStringList{first}).exit_code, 0);
    EXPECT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01 at 00m00s.mp3"), QStringLiteral("02 at 00m03s.mp3")}));
    EXPECT_EQ(file_names(trash()).size(), 4);

    // Back to the default names: nothing of the patterns' sets stays.
    ASSERT_EQ(run(two + QStringList{first}).exit_code, 0);
    EXPECT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01_part1.mp3"), QStringLiteral("01_part2.mp3")}));
    EXPECT_EQ(file_names(trash()).size(), 6);
}

// Names without the stem make two sources of one job twins, whatever
// their names: the later one's names end in its number.
TEST_F(OutputSets, APatternWithoutTheStemNumbersTheLaterSourcesOfAJob)
{
    // The base name differs from "01", so the clash comes from the pattern alone: "{n:02}" gives
    // 01.mp3 and 02.mp3 for both sources.
    const QString other = place("four.mp3", QStringLiteral("course2/other.mp3"));
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                               QStringLiteral("2"), QStringLiteral("--name-pattern"), QStringLiteral("{n:02}"), first,
                               other});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(joined(result.out));
    EXPECT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01 (2).mp3"), QStringLiteral("01.mp3"),
                                                 QStringLiteral("02 (2).mp3"), QStringLiteral("02.mp3")}));
    // The lengths show which source got the number: half of 6 s is under the plain name, and half
    // of 4 s under the name with " (2)".
    EXPECT_NEAR(media_duration(pieces(QStringLiteral("01.mp3"))), 3.0, 0.1);
    EXPECT_NEAR(media_duration(pieces(QStringLiteral("01 (2).mp3"))), 2.0, 0.1);
    EXPECT_TRUE(result.out.contains(
        QStringLiteral("[提示] other.mp3 与前面的文件输出到同一文件夹，名称模板又不含 {stem}，其片段名称末尾加上“(2)”")))
        << qPrintable(joined(result.out));
}

// Pieces nobody recorded (an older run's, or the user's own) are another
// source's: they stay as they are.
TEST_F(OutputSets, PiecesOfUnknownOriginAreKept)
{
    // The folder is made by hand because the program has not run yet.
    QDir().mkpath(pieces());
    QFile own(pieces(QStringLiteral("01_part1.mp3")));
    ASSERT_TRUE(own.open(QIODevice::WriteOnly));
    own.write("the user's own file");
    // Closed before the run, so that the child finds the bytes on disk.
    own.close();
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                               QStringLiteral("2"), first});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(test_support::file_bytes(own.fileName()), "the user's own file");
    // One foreign piece is enough to move the whole set to another stem. 01_part2.mp3 was free,
    // but using it would have mixed two origins under one stem.
    EXPECT_EQ(file_names(pieces()), (QStringList{QStringLiteral("01 (2)_part1.mp3"), QStringLiteral("01 (2)_part2.mp3"),
                                                 QStringLiteral("01_part1.mp3")}));
}

// Where the earlier pieces cannot go to a trash, the earlier set stays
// whole, the new one is written beside it, and the run says so and fails.
struct NoTrashCase {
    const char *name;
    bool unset_home; // else the data folder cannot be made
};

void PrintTo(const NoTrashCase &c, std::ostream *os) { *os << c.name; }

class NoUsableTrash : public OutputSets, public ::testing::WithParamInterface<NoTrashCase> {};

TEST_P(NoUsableTrash, KeepsTheEarlierSetWholeAndFails)
{
    const QStringList four = {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                              QStringLiteral("4"), first};
    ASSERT_EQ(run(four).exit_code, 0);

    // A copy, so the first run keeps its working data folder and the second run alone is without a
    // trash.
    QProcessEnvironment without = env;
    // Both variables have to go, since the data folder falls back to .local/share under HOME when
    // XDG_DATA_HOME is unset. An empty HOME must not lead to /.local/share either, which the end
    // of the test checks.
    if (GetParam().unset_home) {
        without.remove(QStringLiteral("HOME"));
        without.remove(QStringLiteral("XDG_DATA_HOME"));
    } else {
        // A file where the data folder's parent should be.
        test_support::touch_file(tmp.filePath(QStringLiteral("blocked")));
        without.insert(QStringLiteral("XDG_DATA_HOME"), tmp.filePath(QStringLiteral("blocked/data")));
    }
    // Three parts instead of four give the new set another size and another piece length, so the
    // two sets cannot be confused. The pieces are written, yet the exit code is 1, because the
    // earlier set could not be replaced.
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                               QStringLiteral("3"), first},
                              without);
    EXPECT_EQ(result.exit_code, 1) << qPrintable(joined(result.out));
    EXPECT_TRUE(result.out.contains(
        QStringLiteral("[提示] 01.mp3: 无法把上次的“01”片段移到回收站，已原样保留，本次输出改用名称“01 (2)”")))
        << qPrintable(joined(result.out));
    EXPECT_EQ(file_names(pieces()),
              (QStringList{QStringLiteral("01 (2)_part1.mp3"), QStringLiteral("01 (2)_part2.mp3"),
                           QStringLiteral("01 (2)_part3.mp3"), QStringLiteral("01_part1.mp3"),
                           QStringLiteral("01_part2.mp3"), QStringLiteral("01_part3.mp3"),
                           QStringLiteral("01_part4.mp3")}));
    // 6 s in four parts is 1.5 s, and in three parts 2 s: the earlier piece kept its content and
    // the new one is under the new stem.
    EXPECT_NEAR(media_duration(pieces(QStringLiteral("01_part1.mp3"))), 1.5, 0.1);
    EXPECT_NEAR(media_duration(pieces(QStringLiteral("01 (2)_part1.mp3"))), 2.0, 0.1);
    // No trash was made outside the user's data folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.local/share/Trash")));
}

// The two ways to have no trash: no data folder is known at all, or one is named but cannot be
// created.
INSTANTIATE_TEST_SUITE_P(Table, NoUsableTrash,
                         ::testing::Values(NoTrashCase{"home_unset", true},
                                           NoTrashCase{"data_folder_cannot_be_made", false}));

// A dry run moves nothing, and says nothing of a move.
TEST_F(OutputSets, ADryRunClaimsNoMoveToTheTrash)
{
    ASSERT_EQ(run({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"), QStringLiteral("4"),
                   first})
                  .exit_code,
              0);
    const QStringList before = file_names(pieces());
    // With the same source and another number of parts, a real run would move the four earlier
    // pieces to the trash, so both the output and the folders could give a move away.
    const Result dry = run({QStringLiteral("--dry-run"), QStringLiteral("--mode"), QStringLiteral("normal"),
                            QStringLiteral("--parts"), QStringLiteral("2"), first});
    EXPECT_EQ(dry.exit_code, 0);
    // The text searched for is the word for the trash in the program's messages, so a differently
    // worded line about a move is caught as well.
    EXPECT_FALSE(joined(dry.out).contains(QStringLiteral("回收站"))) << qPrintable(joined(dry.out));
    EXPECT_EQ(file_names(pieces()), before);
    EXPECT_EQ(file_names(trash()), QStringList());
}

} // namespace
