/*
 * Starts the built command line program as a child process under a chosen set of language
 * variables and checks which language its help, its errors and its job log come out in. Each test
 * hands arguments and variables to run_cli, which waits for the child to end and returns its exit
 * code and both output streams. The two job tests work on a short audio file in a temporary folder
 * of their own. They compare log text literally, so a change of wording in the program has to be
 * made here too.
 */
#include "support/printers.h"
#include "support/media.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

// The command line with only the given language variables set, as a
// desktop session or a bare service would start it.
struct CliRun {
    // Stays -1 for a child that crashed, a value no test accepts.
    int exit_code = -1;
    // Kept as raw bytes so that two runs can be compared exactly; the tests decode them as UTF-8
    // where they look at text.
    QByteArray out;
    QByteArray err;
};

// Cleared from the inherited environment before each run. A variable that steers the language but
// is missing here would let the settings of the machine decide the result.
const char *const LANGUAGE_VARIABLES[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG", "MIRDAVEL_LANG"};

CliRun run_cli(const QStringList &args, const std::map<QString, QString> &language, const QString &folder = {})
{
    // The rest of the environment stays, so the child still has PATH and the like.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Clearing comes before inserting; the other way round would wipe the values the case asks
    // for.
    for (const char *name : LANGUAGE_VARIABLES)
        env.remove(QString::fromLatin1(name));
    for (const auto &[name, value] : language)
        env.insert(name, value);
    QProcess process;
    process.setProcessEnvironment(env);
    // Without a folder the child runs in the test's own working directory.
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.start(QStringLiteral(CLI_PATH), args);
    // Gives the child end of file on standard input, so a read there cannot wait forever.
    process.closeWriteChannel();
    // -1 means no time limit. Once the child has ended, the reads below get its complete output.
    process.waitForFinished(-1);
    CliRun run;
    // exitCode() means something only after a normal exit.
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

TEST(CliLanguage, FollowsTheLocaleUnlessTold)
{
    const QString zh = QStringLiteral("用法:");
    const QString en = QStringLiteral("Usage:");
    // The cases fix the order of precedence: LC_ALL, LC_MESSAGES and LANGUAGE each win over LANG,
    // MIRDAVEL_LANG wins over LANG, and --lang wins over both. No locale, C and POSIX give
    // Chinese, while a locale in another language, such as de_DE, gives English.
    const struct {
        std::map<QString, QString> env;
        QStringList extra_args;
        QString expected;
    } cases[] = {
        {{}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("C")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("C.UTF-8")}}, {}, zh},
        {{{QStringLiteral("LC_ALL"), QStringLiteral("POSIX")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("zh_TW.UTF-8")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}}, {}, en},
        {{{QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")}}, {}, en},
        {{{QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")}, {QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8")}}, {}, en},
        {{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}, {QStringLiteral("LC_MESSAGES"), QStringLiteral("zh_CN.UTF-8")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}, {QStringLiteral("LANGUAGE"), QStringLiteral("zh_CN:en")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("zh_CN.UTF-8")}, {QStringLiteral("MIRDAVEL_LANG"), QStringLiteral("en")}}, {}, en},
        {{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}, {QStringLiteral("MIRDAVEL_LANG"), QStringLiteral("zh")}}, {}, zh},
        {{{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}}, {QStringLiteral("--lang"), QStringLiteral("zh")}, zh},
        {{{QStringLiteral("MIRDAVEL_LANG"), QStringLiteral("zh")}}, {QStringLiteral("--lang=en")}, en},
    };
    for (const auto &c : cases) {
        QString described;
        for (const auto &[name, value] : c.env)
            described += name + QLatin1Char('=') + value + QLatin1Char(' ');
        // Names the case when it fails, for example "LANG=en_US.UTF-8 --lang zh".
        described += c.extra_args.join(QLatin1Char(' '));
        const CliRun run = run_cli(c.extra_args + QStringList{QStringLiteral("--help")}, c.env);
        EXPECT_EQ(run.exit_code, 0) << qPrintable(described);
        EXPECT_TRUE(QString::fromUtf8(run.out).startsWith(c.expected)) << qPrintable(described);
    }

    // With no variable set the error is in Chinese. The whole text is compared, including the
    // second line that points to --help.
    const CliRun unknown = run_cli({QStringLiteral("--lang"), QStringLiteral("fr"), QStringLiteral("a.mp3")}, {});
    EXPECT_EQ(unknown.exit_code, 2);
    EXPECT_EQ(QString::fromUtf8(unknown.err),
              QStringLiteral("mirdavel-cli: 未知的语言：fr（可用 zh、en）\n（mirdavel-cli --help 查看用法）\n"));
    // A language asked for speaks, even when a later value names none.
    const CliRun later_unknown = run_cli({QStringLiteral("--lang"), QStringLiteral("en"), QStringLiteral("--lang"),
                                          QStringLiteral("xx"), QStringLiteral("a.mp3")},
                                         {});
    EXPECT_EQ(later_unknown.exit_code, 2);
    EXPECT_TRUE(QString::fromUtf8(later_unknown.err).startsWith(QStringLiteral("mirdavel-cli: unknown language: xx")))
        << later_unknown.err.toStdString();
}

// The C locale, as services and containers run it, keeps the source texts:
// the log is byte for byte what the Chinese run writes, and its own lines
// are the texts of old.
TEST(CliLanguage, TheCLocaleLogStaysAsItWas)
{
    QTemporaryDir tmp;
    const QString talk = tmp.filePath(QStringLiteral("talk.mp3"));
    test_support::make_audio(talk, 4.0);
    // The head trim of -1 is out of range on purpose, to bring out the notice expected first in
    // the log. One thread keeps the thread count in the log fixed.
    const QStringList args = {QStringLiteral("--dry-run"), QStringLiteral("--mode"), QStringLiteral("normal"),
                              QStringLiteral("--head"), QStringLiteral("-1"), QStringLiteral("--threads"),
                              QStringLiteral("1"), talk};
    // Only the time taken may differ from one run to the next.
    const auto timeless = [](const QByteArray &text) {
        // Turns "；用时 0.3 秒" into "；用时 T 秒", the form the expected log below uses as well.
        return QString::fromUtf8(text).replace(QRegularExpression(QStringLiteral("；用时 [0-9.]+ 秒")),
                                               QStringLiteral("；用时 T 秒"));
    };
    // Both runs share arguments and folder, so the paths in their logs agree and only the way the
    // language is chosen differs.
    const CliRun c_locale = run_cli(args, {{QStringLiteral("LC_ALL"), QStringLiteral("C")}}, tmp.path());
    const CliRun chinese = run_cli(args, {{QStringLiteral("MIRDAVEL_LANG"), QStringLiteral("zh")}}, tmp.path());
    ASSERT_EQ(c_locale.exit_code, 0) << c_locale.err.toStdString();
    EXPECT_EQ(timeless(c_locale.out), timeless(chinese.out));
    EXPECT_EQ(c_locale.err, chinese.err);

    QStringList log;
    // Standard output comes first and standard error after it, whatever the order they were
    // written in. Lines with these two beginnings are left out of the literal comparison.
    for (const QString &line : (timeless(c_locale.out) + timeless(c_locale.err)).split(QLatin1Char('\n'))) {
        if (!line.startsWith(QStringLiteral("$ ")) && !line.startsWith(QStringLiteral("检测到 ")))
            log << line;
    }
    // The empty last entry comes from splitting after the final newline.
    EXPECT_EQ(log, (QStringList{QStringLiteral("[提示] 去片头“-1”小于 0，按 0 秒处理"),
                                QStringLiteral("预估总片段数: 2（极速模式下为近似值）"),
                                QStringLiteral("将处理 1 个文件；示例: talk.mp3"),
                                QStringLiteral("启动 1 个工作线程"),
                                QStringLiteral("成功处理: talk.mp3"),
                                QStringLiteral("处理结束：成功 1 个文件，跳过 0 个，失败 0 个，已停止 0 个；共 2 个片段；"
                                               "用时 T 秒；输出文件夹: %1/split_output").arg(tmp.path()),
                                QStringLiteral("正在处理 1 个文件"),
                                QStringLiteral("处理完成"),
                                QString()}));
}

// A whole job in English: the same run, the log in the other language.
TEST(CliLanguage, AJobLogsInEnglish)
{
    QTemporaryDir tmp;
    const QString talk = tmp.filePath(QStringLiteral("talk.mp3"));
    test_support::make_audio(talk, 4.0);
    const CliRun run = run_cli({QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--threads"),
                                QStringLiteral("1"), talk},
                               {{QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8")}}, tmp.path());
    ASSERT_EQ(run.exit_code, 0) << run.err.toStdString();
    const QString out = QString::fromUtf8(run.out);
    const QString err = QString::fromUtf8(run.err);
    // The newlines on both sides demand a whole line, not a part of one.
    EXPECT_TRUE(out.contains(QStringLiteral("\nFiles to process: 1; for example: talk.mp3\n"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("\nDone: talk.mp3\n"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("\nFinished: 1 done, 0 skipped, 0 failed, 0 stopped; pieces written: 2; time taken ")))
        << qPrintable(out);
    EXPECT_TRUE(err.contains(QStringLiteral("Processing files: 1\n"))) << qPrintable(err);
    // This range holds the common Chinese characters, so one log text left untranslated on
    // standard output fails the test.
    EXPECT_FALSE(out.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << qPrintable(out);
}

} // namespace
