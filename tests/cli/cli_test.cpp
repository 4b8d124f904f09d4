#include "support/printers.h"
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/chapter_media.h"
#include "support/shell_words.h"
#include "cli/cli_options.h"
#include "common/number_text.h"
#include "split/split_plan.h"
#include "tools/command_lines.h"
#include "tools/shell_quoting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <functional>

using namespace mirdavel;
using namespace mirdavel::cli;

namespace {

// The real program, run as a user would run it.
class CliProgram : public ::testing::Test {
protected:
    struct Result {
        int exit_code = -1;
        QStringList out;
        QString err;
    };

    Result run(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(),
               const QByteArray &input = {})
    {
        QProcess process;
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(tmp.path());
        process.start(QStringLiteral(CLI_PATH), args);
        process.write(input);
        process.closeWriteChannel();
        process.waitForFinished(-1);
        Result result;
        result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QString audio(const QString &name, double seconds = 6.0) const
    {
        const QString path = tmp.filePath(name);
        test_support::make_audio(path, seconds);
        return path;
    }

    QTemporaryDir tmp;
};

TEST_F(CliProgram, ExitStatuses)
{
    const QString good = audio(QStringLiteral("good.mp3"));
    const Result ok = run({QStringLiteral("--mode"), QStringLiteral("normal"), good});
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_TRUE(ok.out.contains(QStringLiteral("成功处理: good.mp3")));
    EXPECT_TRUE(ok.err.contains(QStringLiteral("正在处理 1 个文件")));
    EXPECT_TRUE(ok.err.contains(QStringLiteral("处理完成")));
    EXPECT_FALSE(ok.err.contains(QLatin1Char('\r'))); // no bar when stderr is no terminal

    QFile broken(tmp.filePath(QStringLiteral("broken.mp3")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not audio");
    broken.close();
    EXPECT_EQ(run({QStringLiteral("--mode"), QStringLiteral("normal"), good, broken.fileName()}).exit_code, 1);
    EXPECT_EQ(run({QStringLiteral("--trim-only"), broken.fileName()}).exit_code, 1);
    EXPECT_EQ(run({QStringLiteral("--trim-only"), good}).exit_code, 0);

    const Result usage = run({QStringLiteral("--threads"), QStringLiteral("many"), good});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_TRUE(usage.err.contains(QStringLiteral("线程数必须是正整数：many")));
    const Result nothing = run({tmp.filePath(QStringLiteral("notes.txt"))});
    EXPECT_EQ(nothing.exit_code, 2);
    EXPECT_TRUE(nothing.err.contains(QStringLiteral("请先添加或拖入媒体文件/文件夹")));

    QProcessEnvironment no_tools = QProcessEnvironment::systemEnvironment();
    no_tools.insert(QStringLiteral("PATH"), tmp.filePath(QStringLiteral("empty")));
    const Result missing = run({good}, no_tools);
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_TRUE(missing.err.startsWith(QStringLiteral("未检测到 ffmpeg/ffprobe。\n已尝试：")));
    // Only the folders this system searched.
    EXPECT_FALSE(missing.err.contains(QStringLiteral("C:\\FFmpeg"))) << qPrintable(missing.err);
    EXPECT_FALSE(missing.err.contains(QStringLiteral("ffmpeg\\bin"))) << qPrintable(missing.err);
}

// An audio book is split at its chapters with a report; a file without
// chapters fails with its reason and the job goes on.
TEST_F(CliProgram, ChaptersWithAReportAndAFileWithoutChapters)
{
    const QString book = tmp.filePath(QStringLiteral("Book.m4b"));
    test_support::make_chaptered(book, 9.0, test_support::sample_chapters());
    const QString plain = tmp.filePath(QStringLiteral("plain.oga"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"),
                                            QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=duration=3"),
                                            QStringLiteral("-c:a"), QStringLiteral("flac"), plain});
    ASSERT_TRUE(ffmpeg.waitForFinished(-1));
    ASSERT_EQ(ffmpeg.exitCode(), 0);
    const Result result = run({QStringLiteral("--method"), QStringLiteral("chapters"), QStringLiteral("--report"),
                               QStringLiteral("--mode"), QStringLiteral("normal"), tmp.path()});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.contains(QStringLiteral("成功处理: Book.m4b"))) << qPrintable(result.out.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.out.contains(QStringLiteral("处理失败 [plain.oga]: 文件中没有章节，无法按章节分割")))
        << qPrintable(result.out.join(QLatin1Char('\n')));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              (QStringList{QStringLiteral("Book_part1 One_Two_ 中文.m4b"), QStringLiteral("Book_part2 章节 2.m4b"),
                           QStringLiteral("Book_part3 Chapter Three.m4b"), QStringLiteral("Book_pieces.csv")}));
}

// The entries are judged before anything runs: no tool, no folder, no log.
TEST_F(CliProgram, EntriesEveryFileWouldFailOnEndTheRunFirst)
{
    const QString good = audio(QStringLiteral("good.mp3"));
    const struct {
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        {{"--parts", ""}, "份数未填写"},
        {{"--parts", "abc"}, "份数“abc”不是有效的整数"},
        {{"--method", "fixed", "--seconds", "-5"}, "每段秒数必须大于 0（当前为“-5”）"},
        {{"--mode", "precise", "--crf", "-1"}, "CRF 必须是 0 到 51 之间的数（当前为“-1”）"},
        {{"--mode", "precise", "--crf", "abc"}, "CRF“abc”不是有效的数字"},
        {{"--mode", "precise", "--crf", "99"}, "CRF 必须是 0 到 51 之间的数（当前为“99”）"},
        {{"--mode", "precise", "--audio-bitrate", "bogus"}, "音频码率“bogus”不是 ffmpeg 的码率写法（如 192k、128000）"},
        {{"--trim-only", "--head", "1s", "--tail", "x"}, "去片头“1s”不是有效的数字\n去片尾“x”不是有效的数字"},
        // Values ffmpeg would refuse for every file, with its own text.
        {{"--method", "fixed", "--seconds", "1e20"}, "每段秒数不能超过 8640000 秒（当前为“1e20”）"},
        {{"--snap-silence", "5", "--silence-min", "1e308"}, "最短静音必须在 0.0001 到 86400 秒之间（当前为“1e308”）"},
    };
    for (const auto &c : cases) {
        QStringList args;
        for (const char *arg : c.args)
            args << QString::fromUtf8(arg);
        const Result result = run(args + QStringList{QStringLiteral("--files-from"), QStringLiteral("-"), good});
        EXPECT_EQ(result.exit_code, 2) << qPrintable(args.join(QLatin1Char(' ')));
        EXPECT_EQ(result.err, QString::fromUtf8(c.message) + QLatin1Char('\n'));
        EXPECT_TRUE(result.out.isEmpty());
    }
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("split_output"))));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("trim_output"))));
}

TEST_F(CliProgram, ChangedValuesAreLoggedBeforeTheJob)
{
    const QString good = audio(QStringLiteral("good.mp3"));
    const int cpus = QThread::idealThreadCount();
    const Result result = run({QStringLiteral("--dry-run"), QStringLiteral("--threads"), QStringLiteral("1000"),
                               QStringLiteral("--head"), QStringLiteral("-3"), QStringLiteral("--mode"),
                               QStringLiteral("normal"), QStringLiteral("--crf"), QStringLiteral("99"), good});
    ASSERT_EQ(result.exit_code, 0) << qPrintable(result.err);
    ASSERT_GE(result.out.size(), 5);
    EXPECT_EQ(result.out.mid(2, 3),
              (QStringList{QStringLiteral("[提示] 线程数“1000”超过 CPU 核心数 %1，按 %1 个线程处理").arg(cpus),
                           QStringLiteral("[提示] 去片头“-3”小于 0，按 0 秒处理"),
                           QStringLiteral("预估总片段数: 2（极速模式下为近似值）")}));
}

// A list file, standard input and the arguments give one list; a share
// with nothing in it has nothing to do.
TEST_F(CliProgram, FilesFromListsAndStandardInput)
{
    const QString one = audio(QStringLiteral("one.mp3"), 2.0);
    const QString two = audio(QStringLiteral("two words.mp3"), 2.0);
    const QString three = audio(QStringLiteral("three.mp3"), 2.0);
    QFile list(tmp.filePath(QStringLiteral("list.txt")));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    list.write(QFile::encodeName(QStringLiteral("two words.mp3\r\n\nmissing.mp3\n")));
    list.close();
    const Result result = run({QStringLiteral("--dry-run"), QStringLiteral("--files-from"), list.fileName(), one});
    EXPECT_EQ(result.exit_code, 1); // the missing one
    EXPECT_TRUE(result.out.contains(QStringLiteral("将处理 2 个文件；示例: one.mp3, two words.mp3")))
        << qPrintable(result.out.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.out.contains(QStringLiteral("[跳过] missing.mp3: 文件或文件夹不存在")));

    // A name with a line break stands in a NUL-separated list as it is (and
    // in the log with the break written out).
    const QString odd = audio(QStringLiteral("line\nbreak.mp3"), 2.0);
    const Result piped = run({QStringLiteral("--dry-run"), QStringLiteral("--files-from"), QStringLiteral("-"),
                              QStringLiteral("--null")},
                             QProcessEnvironment::systemEnvironment(),
                             QFile::encodeName(three) + '\0' + QFile::encodeName(odd) + '\0');
    EXPECT_EQ(piped.exit_code, 0) << qPrintable(piped.err);
    EXPECT_TRUE(piped.out.contains(QStringLiteral("将处理 2 个文件；示例: three.mp3, line\\nbreak.mp3")))
        << qPrintable(piped.out.join(QLatin1Char('\n')));

    const Result empty_share = run({QStringLiteral("--shard"), QStringLiteral("3/3"), one, QStringLiteral("two words.mp3")});
    EXPECT_EQ(empty_share.exit_code, 0);
    EXPECT_EQ(empty_share.out.last(), QStringLiteral("[分片] 第 3/3 份：共 2 个文件，本份处理 0 个"));

    const Result unreadable = run({QStringLiteral("--files-from"), tmp.filePath(QStringLiteral("nothing.txt"))});
    EXPECT_EQ(unreadable.exit_code, 2);
    EXPECT_TRUE(unreadable.err.startsWith(QStringLiteral("无法读取文件列表“%1”：").arg(tmp.filePath(QStringLiteral("nothing.txt")))));
}

// Two shares run side by side by GNU parallel write what one run over the
// whole list writes: the same pieces, the same names for two sources named
// alike, the trim batch's one folder beside the list's first source.
TEST_F(CliProgram, GnuParallelSharesWriteWhatOneRunWrites)
{
    const QString parallel = QStandardPaths::findExecutable(QStringLiteral("parallel"));
    ASSERT_FALSE(parallel.isEmpty()) << "GNU parallel is missing: scripts/install-deps.sh installs it";
    // The same sources in two trees, one for each way of running.
    const QStringList names = {QStringLiteral("in/a.mp3"), QStringLiteral("in/sub/a.mp3"), QStringLiteral("in/b c.mp3"),
                               QStringLiteral("in/e.wav"), QStringLiteral("in/f.mp3")};
    for (const QString &name : names) {
        const QString first = tmp.filePath(QStringLiteral("one/") + name);
        QDir().mkpath(QFileInfo(first).path());
        test_support::make_audio(first, 2.0);
        QDir().mkpath(tmp.filePath(QStringLiteral("shares/in/sub")));
        ASSERT_TRUE(QFile::copy(first, tmp.filePath(QStringLiteral("shares/") + name)));
    }
    const auto list_of = [&](const QString &tree) {
        QFile list(tmp.filePath(tree + QStringLiteral("/list")));
        EXPECT_TRUE(list.open(QIODevice::WriteOnly));
        for (const QString &name : names)
            list.write(QFile::encodeName(tmp.filePath(tree + QLatin1Char('/') + name)) + '\0');
        return list.fileName();
    };
    const auto same_files = [&](const QString &folder, qsizetype count) {
        const QStringList one = test_support::file_names(tmp.filePath(QStringLiteral("one/") + folder));
        EXPECT_EQ(one.size(), count) << qPrintable(one.join(QLatin1Char(' ')));
        EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("shares/") + folder)), one);
        for (const QString &name : one) {
            QFile a(tmp.filePath(QStringLiteral("one/%1/%2").arg(folder, name)));
            QFile b(tmp.filePath(QStringLiteral("shares/%1/%2").arg(folder, name)));
            ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
            EXPECT_TRUE(a.readAll() == b.readAll()) << qPrintable(name);
        }
    };
    // `out` gives the output options for a tree.
    const auto run_both = [&](const QStringList &job, const std::function<QStringList(const QString &)> &out) {
        const Result one = run(job + QStringList{QStringLiteral("--files-from"), list_of(QStringLiteral("one"))}
                               + out(QStringLiteral("one")));
        ASSERT_EQ(one.exit_code, 0) << qPrintable(one.err);
        QProcess shares;
        shares.setWorkingDirectory(tmp.path());
        shares.start(parallel, QStringList{QStringLiteral("--will-cite"), QStringLiteral("--jobs"), QStringLiteral("2"),
                                           QStringLiteral("--tag"), QStringLiteral(CLI_PATH)}
                                   + job
                                   + QStringList{QStringLiteral("--files-from"), list_of(QStringLiteral("shares")),
                                                 QStringLiteral("--shard"), QStringLiteral("{}/2")}
                                   + out(QStringLiteral("shares"))
                                   + QStringList{QStringLiteral(":::"), QStringLiteral("1"), QStringLiteral("2")});
        ASSERT_TRUE(shares.waitForFinished(120000));
        const QString log = QString::fromUtf8(shares.readAllStandardOutput());
        ASSERT_EQ(shares.exitCode(), 0) << qPrintable(log + QString::fromUtf8(shares.readAllStandardError()));
        EXPECT_TRUE(log.contains(QStringLiteral("1\t[分片] 第 1/2 份：共 5 个文件，本份处理 3 个"))) << qPrintable(log);
        EXPECT_TRUE(log.contains(QStringLiteral("2\t[分片] 第 2/2 份：共 5 个文件，本份处理 2 个")));
        EXPECT_EQ(log.count(QStringLiteral("\t成功处理: ")) + log.count(QStringLiteral("\t[OK] ")), 5); // each file once
    };

    run_both({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"), QStringLiteral("2"),
              QStringLiteral("--null")},
             [&](const QString &tree) {
                 return QStringList{QStringLiteral("--out"), tmp.filePath(tree + QStringLiteral("/out"))};
             });
    same_files(QStringLiteral("out/split_output"), 10);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("shares/out/split_output/a (2)_part1.mp3"))));

    run_both({QStringLiteral("--trim-only"), QStringLiteral("--head"), QStringLiteral("1"), QStringLiteral("--null")},
             [](const QString &) { return QStringList(); });
    same_files(QStringLiteral("in/trim_output"), 5);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("shares/in/sub/trim_output"))));
}

// An album given as its sheet and its audio (as "album/*" gives them): it is
// cut once, at the sheet; so too when the list is run in two shares, one
// holding the sheet and the other the audio.
TEST_F(CliProgram, AnAlbumGivenAsSheetAndAudioIsCutOnce)
{
    QDir().mkpath(tmp.filePath(QStringLiteral("album")));
    test_support::make_audio(tmp.filePath(QStringLiteral("album/Album.flac")), 6.0);
    QFile sheet(tmp.filePath(QStringLiteral("album/Album.cue")));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"Album.flac\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\nTRACK 02 AUDIO\nINDEX 01 00:03:00\n");
    sheet.close();
    const QString line = QStringLiteral("[跳过] Album.flac: 已随其 CUE 文件 Album.cue 一起按音轨分割，不再单独分割");
    const QStringList album = {sheet.fileName(), tmp.filePath(QStringLiteral("album/Album.flac"))};
    const QString out = tmp.filePath(QStringLiteral("album/split_output"));
    const QStringList job = {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--method"),
                             QStringLiteral("cue")};
    const QStringList pieces = {QStringLiteral("Album_part01.flac"), QStringLiteral("Album_part02.flac")};

    const Result whole = run(job + album);
    EXPECT_EQ(whole.exit_code, 0) << qPrintable(whole.err);
    const QString said = whole.out.join(QLatin1Char('\n')) + whole.err;
    EXPECT_EQ(said.count(line), 1) << qPrintable(said);
    EXPECT_EQ(test_support::file_names(out), pieces);

    QDir(out).removeRecursively();
    for (const char *share : {"1/2", "2/2"}) {
        const Result part = run(job + QStringList{QStringLiteral("--shard"), QString::fromLatin1(share)} + album);
        EXPECT_EQ(part.exit_code, 0) << share << qPrintable(part.err);
    }
    EXPECT_EQ(test_support::file_names(out), pieces);
}

// A source cut short near its start cannot be opened: its failure line
// says so in the user's words first, ffprobe's own text after them.
TEST_F(CliProgram, ASourceThatCannotBeOpenedIsNamedInWordsFirst)
{
    const QString path = tmp.filePath(QStringLiteral("Cut short.mp3"));
    test_support::make_audio(path, 4.0);
    QFile source(path);
    ASSERT_TRUE(source.resize(100));
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), path});
    const QString said = result.out.join(QLatin1Char('\n')) + result.err;
    const QString line = QStringLiteral("处理失败 [Cut short.mp3]: 无法读取这个文件：它不是媒体文件，或已损坏\n"
                                        "ffprobe 执行失败（退出码 ");
    EXPECT_TRUE(said.contains(line)) << qPrintable(said);
    EXPECT_TRUE(said.contains(QStringLiteral("Cut short.mp3: Invalid argument"))) << qPrintable(said);
}

TEST_F(CliProgram, PathsThatCannotBeUsedAreNamedAndFailTheRun)
{
    const QString good = audio(QStringLiteral("good.mp3"));
    const QString missing = tmp.filePath(QStringLiteral("missing.mp3"));
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), good, missing});
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_TRUE(result.out.contains(QStringLiteral("[跳过] %1: 文件或文件夹不存在").arg(missing)));
    EXPECT_TRUE(result.out.contains(QStringLiteral("成功处理: good.mp3")));

    // A name whose bytes are no text in the system's encoding.
    QProcess shell;
    shell.setWorkingDirectory(tmp.path());
    shell.start(QStringLiteral("/bin/sh"),
                {QStringLiteral("-c"), QStringLiteral("exec \"$0\" --mode normal \"$1\" \"$(printf 'bad\\377.mp3')\""),
                 QStringLiteral(CLI_PATH), good});
    ASSERT_TRUE(shell.waitForFinished(60000));
    EXPECT_EQ(shell.exitCode(), 1);
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral(": 名称含有本系统编码无法表示的字符"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("成功处理: good.mp3")));
}

// What a walk or the arguments cannot take is named, a line each, and the
// run ends with 1; nothing blocks on a FIFO or reads a device for ever.
TEST_F(CliProgram, SourcesThatAreNoFilesAreNamedAndFailTheRun)
{
    QDir().mkpath(tmp.filePath(QStringLiteral("in")));
    const QString good = audio(QStringLiteral("in/good.mp3"));
    const QByteArray in = QFile::encodeName(tmp.filePath(QStringLiteral("in")));
    // Such a name is no text to remove it by either.
    struct RawName {
        QByteArray path;
        ~RawName() { ::unlink(path.constData()); }
    } bad{in + "/bad\xff.mp3"};
    ASSERT_EQ(::close(::open(bad.path.constData(), O_CREAT | O_WRONLY, 0644)), 0);
    ASSERT_EQ(::mkfifo((in + "/pipe.mp3").constData(), 0644), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(tmp.filePath(QStringLiteral("given.mp3"))).constData(), 0644), 0);
    QDir().mkpath(tmp.filePath(QStringLiteral("folder.mp3")));

    const Result result = run({QStringLiteral("--dry-run"), tmp.filePath(QStringLiteral("in")),
                               tmp.filePath(QStringLiteral("given.mp3")), QStringLiteral("/dev/zero"),
                               tmp.filePath(QStringLiteral("folder.mp3"))});
    EXPECT_EQ(result.exit_code, 1) << qPrintable(result.err);
    QStringList skipped;
    for (const QString &line : result.out) {
        if (line.startsWith(QStringLiteral("[跳过]")))
            skipped << line;
    }
    EXPECT_EQ(skipped,
              (QStringList{QStringLiteral("[跳过] %1/bad\uFFFD.mp3: 名称含有本系统编码无法表示的字符").arg(tmp.filePath(QStringLiteral("in"))),
                           QStringLiteral("[跳过] %1: 不是普通文件").arg(tmp.filePath(QStringLiteral("in/pipe.mp3"))),
                           QStringLiteral("[跳过] %1: 不是普通文件").arg(tmp.filePath(QStringLiteral("given.mp3"))),
                           QStringLiteral("[跳过] /dev/zero: 不是普通文件"),
                           QStringLiteral("[跳过] %1: 文件夹中没有媒体文件").arg(tmp.filePath(QStringLiteral("folder.mp3")))}))
        << qPrintable(result.out.join(QLatin1Char('\n')));
    EXPECT_TRUE(result.out.contains(QStringLiteral("将处理 1 个文件；示例: good.mp3")));
    EXPECT_TRUE(QFileInfo::exists(good));
}

// A rerun on a mounted volume sends the pieces it replaces to the volume's
// own trash folder, inside the tree; a later walk of the volume passes over
// it instead of cutting those pieces again into the trash.
TEST_F(CliProgram, AWalkPassesOverTrashFolders)
{
    for (const char *folder : {"mount/.Trash-0/files", "mount/.Trash", "mount/$RECYCLE.BIN"})
        QDir().mkpath(tmp.filePath(QString::fromUtf8(folder)));
    audio(QStringLiteral("mount/talk.mp3"), 2.0);
    audio(QStringLiteral("mount/.Trash-0/files/talk_part1.mp3"), 1.0);
    audio(QStringLiteral("mount/.Trash/talk_part2.mp3"), 1.0);
    audio(QStringLiteral("mount/$RECYCLE.BIN/talk_part3.mp3"), 1.0);
    const Result result = run({QStringLiteral("--dry-run"), QStringLiteral("--recursive"), tmp.filePath(QStringLiteral("mount"))});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(result.err);
    EXPECT_TRUE(result.out.contains(QStringLiteral("将处理 1 个文件；示例: talk.mp3")))
        << qPrintable(result.out.join(QLatin1Char('\n')));
}

// The segment muxer quotes a name with a line break in its list, the break
// inside the quotes: its pieces are the run's, kept under their names.
TEST_F(CliProgram, FastModeKeepsThePiecesOfANameWithALineBreak)
{
    audio(QStringLiteral("line\nbreak.mp3"), 4.0);
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("fast"), tmp.filePath(QStringLiteral("line\nbreak.mp3"))});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(result.out.join(QLatin1Char('\n')));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              (QStringList{QStringLiteral("line\nbreak_part00001.mp3"), QStringLiteral("line\nbreak_part00002.mp3")}));
}

TEST_F(CliProgram, TrimOnlyRunsAsAJob)
{
    const QString one = audio(QStringLiteral("one.mp3"), 4.0);
    const QString two = audio(QStringLiteral("two.mp3"), 4.0);
    const Result result = run({QStringLiteral("--trim-only"), QStringLiteral("--head"), QStringLiteral("1"),
                               QStringLiteral("--threads"), QStringLiteral("2"), one, two});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(result.err);
    EXPECT_EQ(result.out.first(), QStringLiteral("[仅裁剪] 片头 1.0s, 片尾 0.0s"));
    EXPECT_TRUE(result.out.contains(QStringLiteral("[OK] one.mp3 -> one_trim.mp3")));
    EXPECT_TRUE(result.out.contains(QStringLiteral("[OK] two.mp3 -> two_trim.mp3")));
    // The summary as it always began, then the time taken and where the files went.
    EXPECT_TRUE(result.out.last().startsWith(
        QStringLiteral("处理结束：成功 2 个文件，跳过 0 个，失败 0 个，已停止 0 个；共 2 个片段；用时 ")));
    EXPECT_TRUE(result.out.last().endsWith(QStringLiteral(" 秒；输出文件夹: ") + QFileInfo(one).absolutePath()
                                           + QStringLiteral("/trim_output")))
        << qPrintable(result.out.last());
    EXPECT_TRUE(result.err.contains(QStringLiteral("处理完成")));
}

TEST_F(CliProgram, DryRunPrintsTheExactCommandsAndWritesNothing)
{
    const QString talk = audio(QStringLiteral("Talk one.mp3"));
    const double duration = [&] {
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("format=duration"), QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"), talk});
        probe.waitForFinished(-1);
        return QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble();
    }();
    const Result result = run({QStringLiteral("--dry-run"), QStringLiteral("--mode"), QStringLiteral("normal"),
                               QStringLiteral("--parts"), QStringLiteral("3"), QStringLiteral("--threads"),
                               QStringLiteral("2"), talk});
    ASSERT_EQ(result.exit_code, 0) << qPrintable(result.err);
    QList<QStringList> commands;
    for (const QString &line : result.out) {
        if (line.startsWith(QStringLiteral("$ ")))
            commands << test_support::shell_words(line.mid(2)).value_or(QStringList());
    }
    split::SplitSettings three_parts;
    three_parts.parts.value = 3;
    const split::SplitPlan plan =
        split::build_split_plan(false, three_parts, split::compute_trim_window(duration, 0, 0));
    // The three pieces share one run (a dry run plans its runs for the one
    // worker that shows them).
    std::vector<tools::CutSpan> cuts;
    for (int i = 0; i < 3; ++i) {
        const split::Segment &s = plan.segments[static_cast<std::size_t>(i)];
        // Each piece with its own tags, in the shared run.
        tools::PieceTags tags;
        tags.track = QStringLiteral("%1/3").arg(i + 1);
        tags.title = QStringLiteral("Talk one_part%1").arg(i + 1);
        cuts.push_back({tmp.filePath(QStringLiteral("split_output/Talk one_part%1.mp3").arg(i + 1)), s.start, s.end,
                        tags});
    }
    ASSERT_EQ(commands.size(), 1);
    EXPECT_EQ(commands[0], tools::shared_cut_command(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")), talk, cuts));
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("split_output"))));
}

TEST_F(CliProgram, DryRunShowsTheBoundariesMovedToSilences)
{
    // Tone, then silences at 7.5–8.7 s and 21–22.2 s; nothing near 30 s.
    // MP3: a lossless source is decoded rather than copied by the muxer.
    const QString talk = tmp.filePath(QStringLiteral("Talk.mp3"));
    test_support::make_audio_with_silences(talk, {7.5, 1.2, 12.3, 1.2, 12.8});
    const Result result = run({QStringLiteral("--dry-run"), QStringLiteral("--method"), QStringLiteral("fixed"),
                               QStringLiteral("--seconds"), QStringLiteral("10"), QStringLiteral("--snap-silence"),
                               QStringLiteral("2.5"), talk});
    ASSERT_EQ(result.exit_code, 0) << qPrintable(result.err);
    const QStringList moved = result.out.filter(QStringLiteral("[对齐静音] Talk.mp3：检测到 2 段静音，3 个切点中 2 个移到了静音处："));
    ASSERT_EQ(moved.size(), 1) << qPrintable(result.out.join(u'\n'));
    // The segment muxer gets the moved points as a list, even for fixed
    // seconds; the re-tag run of its pieces follows.
    QStringList commands = result.out.filter(QStringLiteral("$ "));
    ASSERT_EQ(commands.size(), 2);
    const QStringList words = test_support::shell_words(commands[0].mid(2)).value_or(QStringList());
    const qsizetype at = words.indexOf(QStringLiteral("-segment_times"));
    ASSERT_GE(at, 0) << qPrintable(commands[0]);
    const QStringList times = words[at + 1].split(QLatin1Char(','));
    ASSERT_EQ(times.size(), 3);
    EXPECT_NEAR(times[0].toDouble(), 8.1, 0.05);
    EXPECT_NEAR(times[1].toDouble(), 21.6, 0.05);
    EXPECT_EQ(times[2], QStringLiteral("30.000000"));
    EXPECT_TRUE(moved[0].contains(QStringLiteral("10.000→") + fixed_text(times[0].toDouble(), 3)))
        << qPrintable(moved[0]);
    const QStringList retag = test_support::shell_words(commands[1].mid(2)).value_or(QStringList());
    const QString last_piece = tmp.filePath(QStringLiteral("split_output/Talk_part00004.mp3"));
    EXPECT_EQ(retag.count(last_piece), 2) << qPrintable(commands[1]); // its input and its output
    EXPECT_TRUE(retag.contains(QStringLiteral("track=4/4")) && retag.contains(QStringLiteral("title=Talk_part00004")))
        << qPrintable(commands[1]);
    EXPECT_FALSE(QFileInfo::exists(tmp.filePath(QStringLiteral("split_output"))));
}



// Gone, or a zombie that only waits for its new parent to reap it.
bool process_gone(qint64 pid)
{
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return errno == ESRCH;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    const qsizetype after_name = line.lastIndexOf(')');
    return after_name >= 0 && line.mid(after_name + 2, 1) == "Z";
}

// The first pid in a fake tool's started file, once it is there.
qint64 started_pid(const QString &started_file)
{
    qint64 pid = 0;
    test_support::wait_for([&] {
        QFile file(started_file);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        const QByteArray text = file.readAll();
        if (!text.contains('\n'))
            return false;
        pid = text.left(text.indexOf('\n')).toLongLong();
        return true;
    });
    return pid;
}

// With more threads than files, the idle ones cut pieces of the file in
// progress; a stop lets every running piece end and starts no more.
TEST_F(CliProgram, FirstCtrlCStopsAfterTheRunningPieces)
{
    for (const int threads : {1, 2}) {
        SCOPED_TRACE(threads);
        const QDir run_dir(tmp.filePath(QStringLiteral("run%1").arg(threads)));
        ASSERT_TRUE(run_dir.mkpath(QStringLiteral(".")));
        test_support::FakeTools fake;
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"700"}})");
        const QString release = run_dir.filePath(QStringLiteral("release"));
        const QString started = run_dir.filePath(QStringLiteral("started"));
        const QString done = run_dir.filePath(QStringLiteral("done.log"));
        fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
        fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
        fake.answer("FFMPEG", "DONE_FILE", QFile::encodeName(done));
        const QString source = run_dir.filePath(QStringLiteral("a.mp3"));
        QFile(source).open(QIODevice::WriteOnly);

        QProcess process;
        process.start(QStringLiteral(CLI_PATH),
                      {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"), QStringLiteral("70"),
                       QStringLiteral("--threads"), QString::number(threads), source});
        // One run per thread is running, held by the fake ffmpeg: the
        // pieces share runs of 32, and a third run waits.
        ASSERT_TRUE(test_support::wait_for(
            [&] { return test_support::file_bytes(started).count('\n') == threads; }));
        ::kill(static_cast<pid_t>(process.processId()), SIGINT);
        QString err;
        ASSERT_TRUE(test_support::wait_for([&] {
            process.waitForReadyRead(10);
            err += QString::fromUtf8(process.readAllStandardError());
            return err.contains(QStringLiteral("正在停止"));
        }));
        QFile(release).open(QIODevice::WriteOnly);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 130);
        int ffmpeg_calls = 0;
        for (const QStringList &call : fake.calls())
            ffmpeg_calls += call.first() == fake.ffmpeg() ? 1 : 0;
        EXPECT_EQ(ffmpeg_calls, threads); // no run after the running ones
        EXPECT_EQ(test_support::file_bytes(done).count('\n'), threads); // each ran to its end
        err += QString::fromUtf8(process.readAllStandardError());
        EXPECT_TRUE(err.contains(QStringLiteral("已停止")));
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("已停止 [a.mp3]: 已写入 %1 个片段（共 70 段）").arg(32 * threads)))
            << qPrintable(out);
    }
}

// Pieces cut by two threads: a failed one fails its file once, with its
// own message, and the job goes on to the next file.
TEST_F(CliProgram, AFailedPieceFailsItsFileOnce)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    fake.answer("FFMPEG", "FAIL_IF_ARG", "20.000");
    fake.answer("FFMPEG", "FAIL_STDERR", "Invalid data found when processing input\n");
    QFile(tmp.filePath(QStringLiteral("a.mp3"))).open(QIODevice::WriteOnly);
    QFile(tmp.filePath(QStringLiteral("b.mp3"))).open(QIODevice::WriteOnly);
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--parts"),
                               QStringLiteral("6"), QStringLiteral("--threads"), QStringLiteral("2"),
                               tmp.filePath(QStringLiteral("a.mp3")), tmp.filePath(QStringLiteral("b.mp3"))});
    const QString out = result.out.join(QLatin1Char('\n'));
    EXPECT_EQ(out.count(QStringLiteral("处理失败")), 2) << qPrintable(out);
    EXPECT_EQ(out.count(QStringLiteral("处理失败 [a.mp3]")), 1);
    EXPECT_EQ(out.count(QStringLiteral("处理失败 [b.mp3]")), 1);
    EXPECT_TRUE(out.contains(QStringLiteral("Invalid data found when processing input")));
    EXPECT_TRUE(out.contains(QStringLiteral("失败 2 个")));
}

// A tool that stops answering is ended after the silence the option
// allows; its piece fails saying why, and leaves nothing behind.
TEST_F(CliProgram, ASilentToolIsEndedAfterTheGivenSeconds)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    fake.answer("FFMPEG", "WRITE_FILES", "@output");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(tmp.filePath(QStringLiteral("never"))));
    QFile(tmp.filePath(QStringLiteral("a.mp3"))).open(QIODevice::WriteOnly);
    const Result result = run({QStringLiteral("--tool-timeout"), QStringLiteral("0.2"), QStringLiteral("--parts"),
                               QStringLiteral("1"), tmp.filePath(QStringLiteral("a.mp3"))});
    QFile(tmp.filePath(QStringLiteral("never"))).open(QIODevice::WriteOnly);
    const QString out = result.out.join(QLatin1Char('\n'));
    EXPECT_EQ(result.exit_code, 1) << qPrintable(out + result.err);
    EXPECT_TRUE(out.contains(QStringLiteral("ffmpeg 已有 0.2 秒没有任何输出，已被结束，未完成的输出已删除"))) << qPrintable(out);
    EXPECT_EQ(test_support::temporary_files(tmp.path()), QStringList());
}

// Two programs that cut the same source into the same folder at once: the
// second finds the set taken and leaves it to the first.
TEST_F(CliProgram, EachFileIsProbedOnce)
{
    // The lister's one probe gives the duration and the streams (precise
    // mode asked a second time for the streams) and, split at chapters,
    // the chapters (asked a second time before).
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT",
                R"({"streams":[{"codec_type":"audio"}],"format":{"duration":"12"},)"
                R"("chapters":[{"start_time":"0","end_time":"6"},{"start_time":"6","end_time":"12"}]})");
    const QStringList runs[] = {
        {QStringLiteral("--mode"), QStringLiteral("precise")},
        {QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--method"), QStringLiteral("chapters")},
    };
    for (QStringList args : runs) {
        fake.clear_calls();
        for (const char *name : {"a.mp3", "b.mp3", "c.mp3"}) {
            const QString source = tmp.filePath(QString::fromLatin1(name));
            QFile(source).open(QIODevice::WriteOnly);
            args << source;
        }
        const Result result = run(args);
        EXPECT_EQ(result.exit_code, 0) << qPrintable(result.out.join(QLatin1Char('\n')));
        qsizetype probes = 0;
        qsizetype cuts = 0;
        for (const QStringList &call : fake.calls()) {
            probes += call.first() == fake.ffprobe() ? 1 : 0;
            cuts += call.first() == fake.ffmpeg() ? 1 : 0;
        }
        EXPECT_EQ(probes, 3) << qPrintable(args.first(2).join(QLatin1Char(' ')));
        EXPECT_EQ(cuts, 6);
    }
}

// The same probe names the tracks a copy of a MOV leaves out (its timecode
// here); the file is not probed again for them.
TEST_F(CliProgram, TheListingProbeNamesTheTracksCopiesLeaveOut)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT",
                R"({"streams":[{"index":0,"codec_type":"video","codec_tag_string":"avc1"},)"
                R"({"index":1,"codec_type":"data","codec_tag_string":"tmcd"}],"format":{"duration":"12"}})");
    const QString source = tmp.filePath(QStringLiteral("Take.mov"));
    QFile(source).open(QIODevice::WriteOnly);
    const Result result = run({QStringLiteral("--mode"), QStringLiteral("normal"), source});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(result.out.join(QLatin1Char('\n')));
    qsizetype probes = 0;
    qsizetype cuts = 0;
    for (const QStringList &call : fake.calls()) {
        if (call.first() == fake.ffprobe()) {
            ++probes;
        } else {
            ++cuts;
            EXPECT_TRUE(call.join(QLatin1Char(' ')).contains(QStringLiteral("-map 0 -map -0:1 ")))
                << qPrintable(call.join(QLatin1Char(' ')));
        }
    }
    EXPECT_EQ(probes, 1);
    EXPECT_EQ(cuts, 2);
}

TEST_F(CliProgram, OneWriterPerSet)
{
    test_support::FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    const QString release = tmp.filePath(QStringLiteral("release"));
    const QString started = tmp.filePath(QStringLiteral("started"));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    const QString source = tmp.filePath(QStringLiteral("Talk.mp3"));
    QFile(source).open(QIODevice::WriteOnly);
    const QStringList args = {QStringLiteral("--mode"), QStringLiteral("normal"), source};

    QProcess first;
    first.start(QStringLiteral(CLI_PATH), args);
    ASSERT_GT(started_pid(started), 0);
    const Result second = run(args);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_TRUE(second.out.contains(
        QStringLiteral("处理失败 [Talk.mp3]: 另一个任务正在写入“Talk”的片段（%1），本文件未处理")
            .arg(tmp.filePath(QStringLiteral("split_output")))))
        << qPrintable(second.out.join(QLatin1Char('\n')));
    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
}

// The command line cutting one file while its ffmpeg, a fake, has written
// part of the first piece and waits to be released.
class CliWithWaitingTool : public CliProgram {
protected:
    void SetUp() override
    {
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
        fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
        fake.answer("FFMPEG", "WRITE_FILES", "@output");
        fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
        QFile(tmp.filePath(QStringLiteral("a.mp3"))).open(QIODevice::WriteOnly);
        prepare(process);
        process.start(QStringLiteral(CLI_PATH), {QStringLiteral("--mode"), QStringLiteral("normal"),
                                                 tmp.filePath(QStringLiteral("a.mp3"))});
        tool = started_pid(started);
        // The tool writes part of its piece just after it said it started.
        test_support::wait_for([this] { return !unfinished().isEmpty(); });
    }
    // For a fixture that starts the program otherwise.
    virtual void prepare(QProcess &) {}
    // What the tool has written so far, under its temporary names.
    QStringList unfinished() const
    {
        return test_support::temporary_files(tmp.filePath(QStringLiteral("split_output")));
    }
    void TearDown() override
    {
        // A tool that survived must not wait for ever.
        QFile(release).open(QIODevice::WriteOnly);
        process.waitForFinished(20000);
    }
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

    test_support::FakeTools fake;
    const QString started = tmp.filePath(QStringLiteral("started"));
    const QString release = tmp.filePath(QStringLiteral("release"));
    const QString piece = tmp.filePath(QStringLiteral("split_output/a_part1.mp3"));
    // The set's lock file, held while the piece is written.
    const QString lock = tmp.filePath(QStringLiteral("split_output/.a.lock"));
    QProcess process;
    qint64 tool = 0;
};

TEST_F(CliWithWaitingTool, ToolDiesWithTheProgramKilledOutright)
{
    ASSERT_GT(tool, 0);
    signal(SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_TRUE(test_support::wait_for([&] { return process_gone(tool); }));
}

// Killed outright, the program leaves its unfinished pieces and the set's
// lock file behind. The next run into the folder, of another source, takes
// them away; a run after it leaves alone those of that instance, still
// running, and cuts its own pieces as always.
TEST_F(CliWithWaitingTool, TheNextRunIntoTheFolderRemovesWhatAKilledOneLeft)
{
    ASSERT_GT(tool, 0);
    signal(SIGKILL);
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_TRUE(test_support::wait_for([&] { return process_gone(tool); }));
    const QStringList left = unfinished();
    ASSERT_FALSE(left.isEmpty());
    ASSERT_TRUE(QFileInfo::exists(lock));

    // Another instance, alive, is cutting c.mp3 into the same folder.
    const QString c_started = tmp.filePath(QStringLiteral("c_started"));
    const QString c_source = tmp.filePath(QStringLiteral("c.mp3"));
    QFile(c_source).open(QIODevice::WriteOnly);
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(c_started));
    fake.answer("FFMPEG", "WAIT_IF_ARG", QFile::encodeName(c_source));
    QProcess live;
    live.start(QStringLiteral(CLI_PATH), {QStringLiteral("--mode"), QStringLiteral("normal"), c_source});
    const test_support::TouchOnExit let_go{release};
    ASSERT_GT(started_pid(c_started), 0);
    const QString live_lock = tmp.filePath(QStringLiteral("split_output/.c.lock"));
    ASSERT_TRUE(test_support::wait_for([&] {
        return unfinished().filter(QStringLiteral("c_part")).size() == 2;
    }));
    ASSERT_TRUE(QFileInfo::exists(live_lock));
    const QStringList live_left = unfinished().filter(QStringLiteral("c_part"));
    EXPECT_EQ(unfinished(), live_left);
    EXPECT_FALSE(QFileInfo::exists(lock));

    // b.mp3, made and cut by the real ffmpeg.
    QProcessEnvironment real_tools = QProcessEnvironment::systemEnvironment();
    const QString fake_path = real_tools.value(QStringLiteral("PATH"));
    QStringList path = fake_path.split(QLatin1Char(':'));
    path.removeAll(fake.dir());
    real_tools.insert(QStringLiteral("PATH"), path.join(QLatin1Char(':')));
    const auto with_real_tools = [&](const std::function<void()> &work) {
        qputenv("PATH", QFile::encodeName(real_tools.value(QStringLiteral("PATH"))));
        work();
        qputenv("PATH", QFile::encodeName(fake_path));
    };
    QString b_source;
    with_real_tools([&] { b_source = audio(QStringLiteral("b.mp3")); });
    const Result next = run({QStringLiteral("--mode"), QStringLiteral("normal"), b_source}, real_tools);
    EXPECT_EQ(next.exit_code, 0) << qPrintable(next.out.join(QLatin1Char('\n')) + next.err);

    EXPECT_EQ(unfinished(), live_left);
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(QFileInfo::exists(live_lock));
    with_real_tools([&] {
        for (const char *name : {"split_output/b_part1.mp3", "split_output/b_part2.mp3"})
            EXPECT_NEAR(test_support::media_duration(tmp.filePath(QString::fromLatin1(name))), 3.0, 0.1) << name;
    });

    QFile(release).open(QIODevice::WriteOnly);
    ASSERT_TRUE(live.waitForFinished(20000));
    EXPECT_EQ(live.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("split_output/c_part2.mp3"))));
    EXPECT_EQ(unfinished(), QStringList());
}

// The same, its standard output a pipe whose reading end the test holds,
// as `mirdavel-cli … | head -3` has.
class CliIntoAPipe : public CliWithWaitingTool {
protected:
    void prepare(QProcess &cli) override
    {
        ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
        const int writing = output[1];
        cli.setChildProcessModifier([writing] { ::dup2(writing, STDOUT_FILENO); });
    }
    void TearDown() override
    {
        CliWithWaitingTool::TearDown();
        for (const int end : output) {
            if (end >= 0)
                ::close(end);
        }
    }
    // As `head` does when it has read its lines.
    void stop_reading()
    {
        ::close(output[0]);
        output[0] = -1;
    }

    int output[2] = {-1, -1};
};

// Nobody reads the output any more: the next line written there ends the
// program at once, as SIGTERM does, with 141 instead of a death by SIGPIPE
// that leaves the unfinished piece and the set's lock file behind.
TEST_F(CliIntoAPipe, AClosedOutputEndsTheProgramAtOnce)
{
    ASSERT_GT(tool, 0);
    ASSERT_FALSE(unfinished().isEmpty());
    ASSERT_TRUE(QFileInfo::exists(lock));
    stop_reading();
    // The stop's log line is the next one written to standard output.
    signal(SIGINT);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 141);
    EXPECT_TRUE(test_support::wait_for([&] { return process_gone(tool); }));
    EXPECT_FALSE(QFileInfo::exists(piece));
    EXPECT_EQ(unfinished(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(lock));
}

struct EndSignal {
    const char *name;
    std::vector<int> sent;
    int exit_code;
    friend void PrintTo(const EndSignal &end, std::ostream *os) { *os << end.name; }
};

class CliEndsAtOnce : public CliWithWaitingTool, public ::testing::WithParamInterface<EndSignal> {};

TEST_P(CliEndsAtOnce, EndsTheToolAndRemovesTheUnfinishedPiece)
{
    ASSERT_GT(tool, 0);
    ASSERT_FALSE(unfinished().isEmpty());
    QString err;
    const std::vector<int> &sent = GetParam().sent;
    for (std::size_t i = 0; i < sent.size(); ++i) {
        signal(sent[i]);
        if (sent[i] == SIGINT && i == 0) {
            // Two signals sent at once may arrive as one: the second Ctrl-C
            // goes after the first was seen.
            ASSERT_TRUE(test_support::wait_for([&] {
                process.waitForReadyRead(10);
                err += QString::fromUtf8(process.readAllStandardError());
                return err.contains(QStringLiteral("正在停止"));
            }));
        }
    }
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), GetParam().exit_code);
    EXPECT_TRUE(test_support::wait_for([&] { return process_gone(tool); }));
    EXPECT_FALSE(QFileInfo::exists(piece));
    EXPECT_EQ(unfinished(), QStringList());
    EXPECT_FALSE(QFileInfo::exists(lock));
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath(QStringLiteral("split_output"))));
    if (GetParam().sent.size() == 2) {
        // Ended through the job: the file is reported as stopped, not failed.
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral("已停止 [a.mp3]: 已写入 0 个片段（共 2 段）"))) << qPrintable(out);
        EXPECT_FALSE(out.contains(QStringLiteral("处理失败")));
        EXPECT_TRUE(out.contains(QStringLiteral("处理结束：成功 0 个文件，跳过 0 个，失败 0 个，已停止 1 个；共 0 个片段")));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CliEndsAtOnce,
                         ::testing::Values(EndSignal{"Term", {SIGTERM}, 143},
                                           EndSignal{"HangUp", {SIGHUP}, 129},
                                           EndSignal{"SecondCtrlC", {SIGINT, SIGINT}, 130}),
                         [](const auto &info) { return std::string(info.param.name); });

} // namespace
