/*
 * Splits short generated media through the worker and checks the CSV report written beside the
 * pieces, both against the plan and against the pieces themselves. The fixture encodes its sources
 * once for the suite, and the tests work on copies, because the output folder appears next to the
 * source. A helper turns a mode and a length into worker parameters and hands back the log;
 * another reads the report into rows for comparison. The rerun tests point XDG_DATA_HOME into
 * their own folder before the first run, so that what a later run discards can be listed there.
 */
#include "support/printers.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "common/number_text.h"
#include "split/file_processor.h"
#include "split/piece_report.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

struct Csv {
    bool bom = false;
    QList<QStringList> rows; // without the header
};

// Splits on plain commas and knows nothing of quoting, so it suits only reports whose file names
// hold no comma, quote or line break. A file that can't be opened fails the test without stopping
// it and yields no rows, as does an empty file.
Csv read_csv(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    QByteArray bytes = file.readAll();
    Csv csv;
    csv.bom = bytes.startsWith("\xEF\xBB\xBF");
    if (csv.bom)
        bytes.remove(0, 3);
    // Records end in CR LF, which leaves an empty string after the last one; skipping empty parts
    // keeps that from counting as a row. With bare LF the whole text would be one line, dropped as
    // the header, and no rows would remain.
    QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    if (!lines.isEmpty())
        lines.removeFirst();
    // Empty fields are kept within a line, so a column has the same index whether or not its
    // neighbours are filled.
    for (const QString &line : lines)
        csv.rows << line.split(QLatin1Char(','));
    return csv;
}

enum class Mode { Fast, Normal, Precise };

// Normal is the mode with neither flag set. The length is passed as text, since the parameter
// holds an entry's text. Only the log comes back, so a caller notices a failed run by the files or
// log lines it then misses.
QStringList run_with_report(const QString &source, Mode mode, const QString &seconds, bool report = true)
{
    jobs::ParamSnapshot p;
    p.split_method = SplitMethod::FixedSeconds;
    p.seconds_entry = seconds;
    p.piece_report_var = report ? 1 : 0;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    return test_support::run_as_worker(source, p).logs;
}

class PieceReportFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("Talk.mp3")), 12.0);
        test_support::make_video(media->filePath(QStringLiteral("Clip.mp4")), 12.0);
    }
    static void TearDownTestSuite() { delete media; }

    // Held by pointer so that the folder is removed when the suite ends. The tests only copy from
    // it, which keeps them independent of their order.
    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// One row per piece, in order; the durations are what ffprobe reads of
// the pieces, the starts follow each other as the pieces do, and each row's
// difference is its distance from the plan.
TEST_F(PieceReportFiles, RowsEqualWhatFfprobeSaysOfThePiecesInEveryMode)
{
    for (const char *name : {"Talk.mp3", "Clip.mp4"}) {
        for (const Mode mode : {Mode::Fast, Mode::Normal, Mode::Precise}) {
            const QString what = QStringLiteral("%1 mode %2").arg(QString::fromUtf8(name)).arg(static_cast<int>(mode));
            // A new folder for each of the six runs, so that none finds pieces of the run before
            // and replaces them.
            QTemporaryDir dir;
            const QString source = dir.filePath(QString::fromUtf8(name));
            QFile::copy(media->filePath(QString::fromUtf8(name)), source);
            const QStringList logs = run_with_report(source, mode, QStringLiteral("5"));
            const QString out = dir.filePath(QStringLiteral("split_output"));
            QStringList pieces = test_support::file_names(out);
            const QString stem = QString::fromUtf8(name).section(QLatin1Char('.'), 0, 0);
            // Taking the report out of the listing proves that it exists and leaves only pieces to
            // be matched with rows by index.
            ASSERT_TRUE(pieces.removeOne(stem + QStringLiteral("_pieces.csv"))) << qPrintable(what);
            const Csv csv = read_csv(out + QLatin1Char('/') + stem + QStringLiteral("_pieces.csv"));
            EXPECT_TRUE(csv.bom);
            ASSERT_EQ(csv.rows.size(), pieces.size()) << qPrintable(what);
            ASSERT_EQ(pieces.size(), 3) << qPrintable(what);
            // The last piece ends where the source does (an MP3 a little
            // after 12 seconds, for the encoder's padding).
            const double end = test_support::media_duration(source);
            // Cuts every 5 seconds in about 12 give 0 to 5, 5 to 10 and a short rest. The last
            // bound is measured from the source and not written as 12.
            const double planned[][2] = {{0, 5}, {5, 10}, {10, end}};
            double largest = 0.0;
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                const QStringList &row = csv.rows[i];
                ASSERT_EQ(row.size(), 8) << qPrintable(what);
                EXPECT_EQ(row[0], pieces[i]) << qPrintable(what);
                // Planned starts are whole numbers and survive the text form exactly. The measured
                // end may have more than six decimals, hence the small tolerance on the next
                // check.
                EXPECT_EQ(row[1].toDouble(), planned[i][0]) << qPrintable(what);
                EXPECT_NEAR(row[2].toDouble(), planned[i][1], 1e-6) << qPrintable(what);
                const double start = row[3].toDouble();
                const double duration = row[4].toDouble();
                // The muxer's list and ffprobe round the same stream apart
                // by at most a frame.
                EXPECT_NEAR(duration, test_support::media_duration(out + QLatin1Char('/') + pieces[i]), 0.1)
                    << qPrintable(what + QLatin1Char(' ') + pieces[i]);
                if (i > 0) {
                    const double previous_end = csv.rows[i - 1][3].toDouble() + csv.rows[i - 1][4].toDouble();
                    EXPECT_NEAR(start, previous_end, 0.1) << qPrintable(what);
                }
                // The larger of the two bound errors counts: a piece planned for 5 to 10 that
                // starts at 4.9 and lasts 5.2 ends at 10.1, so its difference is 0.1. It is
                // recomputed here from rounded columns, which is why the tolerance is wider than
                // one unit of the sixth decimal.
                const double difference = std::max(std::abs(start - planned[i][0]),
                                                   std::abs(start + duration - planned[i][1]));
                EXPECT_NEAR(row[5].toDouble(), difference, 1e-5) << qPrintable(what);
                EXPECT_EQ(row[6], QStringLiteral("否"));
                EXPECT_EQ(row[7].toLongLong(), QFileInfo(out + QLatin1Char('/') + pieces[i]).size())
                    << qPrintable(what);
                // Taken from the report's own column, so the log line below must agree with the
                // rows as written.
                largest = std::max(largest, row[5].toDouble());
            }
            EXPECT_TRUE(logs.contains(QStringLiteral("[片段清单] %1_pieces.csv：写出 3 个片段，与计划最大相差 %2 秒")
                                          .arg(stem, fixed_text(largest, 3))))
                << qPrintable(logs.join(QLatin1Char('\n')));
        }
    }
}

// The report is no piece: a rerun of another count trashes the pieces it
// replaces and those it no longer writes, and replaces the report.
TEST_F(PieceReportFiles, ARerunReplacesTheReportAndNeverTrashesIt)
{
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    // Must be set before the first run, since the expected trash folder below is derived from it.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data/home"))));
    const QString trash = tmp.filePath(QStringLiteral("data/home/Trash/files"));
    const QString source = tmp.filePath(QStringLiteral("Talk.mp3"));
    QFile::copy(media->filePath(QStringLiteral("Talk.mp3")), source);
    const QString out = tmp.filePath(QStringLiteral("split_output"));
    // 12 / 2.5 is 4.8, so five pieces, the last one shorter.
    run_with_report(source, Mode::Normal, QStringLiteral("2.5"));
    EXPECT_EQ(read_csv(out + QStringLiteral("/Talk_pieces.csv")).rows.size(), 5);
    run_with_report(source, Mode::Normal, QStringLiteral("5"));
    EXPECT_EQ(test_support::file_names(out),
              (QStringList{QStringLiteral("Talk_part1.mp3"), QStringLiteral("Talk_part2.mp3"),
                           QStringLiteral("Talk_part3.mp3"), QStringLiteral("Talk_pieces.csv")}));
    const Csv csv = read_csv(out + QStringLiteral("/Talk_pieces.csv"));
    ASSERT_EQ(csv.rows.size(), 3);
    // Tells the new report from the old one: the third row of the 2.5 second run would start at 5,
    // not at 10.
    EXPECT_EQ(csv.rows[2][1], QStringLiteral("10.000000"));
    // The whole listing is compared, so a report found among the five discarded pieces would fail
    // here.
    EXPECT_EQ(test_support::file_names(trash),
              (QStringList{QStringLiteral("Talk_part1.mp3"), QStringLiteral("Talk_part2.mp3"),
                           QStringLiteral("Talk_part3.mp3"), QStringLiteral("Talk_part4.mp3"),
                           QStringLiteral("Talk_part5.mp3")}));
    // The variable belongs to the process and would otherwise still point into this test's folder
    // once that is gone.
    qputenv("XDG_DATA_HOME", data_home);
}

// A rerun without a report leaves no report of pieces that are gone: the
// earlier one goes to the trash with the set it described.
TEST_F(PieceReportFiles, ARerunWithoutAReportTrashesTheEarlierOne)
{
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data/home"))));
    const QString trash = tmp.filePath(QStringLiteral("data/home/Trash/files"));
    const QString source = tmp.filePath(QStringLiteral("Talk.mp3"));
    QFile::copy(media->filePath(QStringLiteral("Talk.mp3")), source);
    const QString out = tmp.filePath(QStringLiteral("split_output"));
    run_with_report(source, Mode::Fast, QStringLiteral("2.5"));
    ASSERT_EQ(read_csv(out + QStringLiteral("/Talk_pieces.csv")).rows.size(), 5);
    // Its plan says so; with a report of its own it replaces the report.
    const auto replaces = [&source](const QStringList &options) {
        QProcess cli;
        cli.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("--plan-json"), QStringLiteral("--mode"),
                                                        QStringLiteral("fast"), QStringLiteral("--method"),
                                                        QStringLiteral("fixed"), QStringLiteral("--seconds"),
                                                        QStringLiteral("5"), source} + options);
        EXPECT_TRUE(cli.waitForFinished(60000));
        const QJsonObject plan = QJsonDocument::fromJson(cli.readAllStandardOutput().split('\n').first()).object();
        QStringList files;
        for (const QJsonValue &file : plan.value(QStringLiteral("replaces")).toArray())
            files << file.toString();
        return files;
    };
    EXPECT_TRUE(replaces({}).contains(QStringLiteral("Talk_pieces.csv"))) << qPrintable(replaces({}).join(u' '));
    EXPECT_FALSE(replaces({QStringLiteral("--report")}).contains(QStringLiteral("Talk_pieces.csv")));
    // All five earlier pieces are still listed, so asking for the plans has not touched them.
    EXPECT_EQ(replaces({QStringLiteral("--report")}).size(), 5);
    const QStringList logs = run_with_report(source, Mode::Fast, QStringLiteral("5"), false);
    EXPECT_EQ(test_support::file_names(out),
              (QStringList{QStringLiteral("Talk_part00001.mp3"), QStringLiteral("Talk_part00002.mp3"),
                           QStringLiteral("Talk_part00003.mp3")}));
    EXPECT_TRUE(test_support::file_names(trash).contains(QStringLiteral("Talk_pieces.csv")))
        << qPrintable(test_support::file_names(trash).join(QLatin1Char(' ')));
    // Five rows identify the discarded report as that of the 2.5 second run.
    EXPECT_EQ(read_csv(trash + QStringLiteral("/Talk_pieces.csv")).rows.size(), 5);
    EXPECT_TRUE(logs.contains(QStringLiteral("[提示] 已将上次的片段清单“Talk_pieces.csv”移到回收站（%1）")
                                  .arg(QDir::toNativeSeparators(out))))
        << qPrintable(logs.join(QLatin1Char('\n')));
    qputenv("XDG_DATA_HOME", data_home);
}

} // namespace
