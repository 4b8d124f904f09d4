#include "support/printers.h"
#include "support/chapter_media.h"
#include "support/media.h"
#include "tools/chapters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Damaged and cut-off sources, as a user's job meets them: a file is done
// only with every piece it planned, a failed file says how many whole
// pieces it kept, and every mode, a dry run and the plan shown tell the
// same of one file.
namespace {

using test_support::decoded_seconds;
using test_support::file_names;

struct CliResult {
    int exit_code = -1;
    QStringList out;
    QString text() const { return out.join(QLatin1Char('\n')); }
    bool has_line_starting(const QString &start) const
    {
        return std::any_of(out.begin(), out.end(), [&start](const QString &line) { return line.startsWith(start); });
    }
};

CliResult cli(const QString &dir, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(CLI_PATH), QStringList{QStringLiteral("--lang"), QStringLiteral("zh")} + args);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    CliResult result;
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return result;
}

void ffmpeg(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-nostdin"),
                                                        QStringLiteral("-y")}
                                                + args);
    process.waitForFinished(-1);
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

// The first `bytes` of a file, as a download cut off leaves it.
void keep_first_bytes(const QString &path, qint64 bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.resize(std::min(bytes, file.size())));
}

// Zeros over the bytes from 40 to 60 percent of a file.
void zero_middle(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    file.seek(size * 4 / 10);
    file.write(QByteArray(static_cast<int>(size * 6 / 10 - size * 4 / 10), '\0'));
}

// The number in "（已保留 N 个完整片段）" of the failure line of `file`; -1
// when the file did not fail.
int kept_of_failure(const CliResult &result, const QString &file)
{
    static const QRegularExpression kept(QStringLiteral("（已保留 (\\d+) 个完整片段）$"));
    for (const QString &line : result.out) {
        if (line.startsWith(QStringLiteral("处理失败 [%1]: ").arg(file))) {
            const QRegularExpressionMatch match = kept.match(line);
            return match.hasMatch() ? match.captured(1).toInt() : 0;
        }
    }
    return -1;
}

QStringList pieces_of(const QTemporaryDir &tmp)
{
    QStringList names = file_names(tmp.filePath(QStringLiteral("split_output")));
    names.removeIf([](const QString &name) { return name.startsWith(QLatin1Char('.')); });
    return names;
}

// A failed file keeps only pieces that hold their length, and says how
// many it kept.
void expect_failed_keeping_whole_pieces(const QTemporaryDir &tmp, const CliResult &result, const QString &file,
                                        double piece_seconds)
{
    EXPECT_EQ(result.exit_code, 1) << qPrintable(result.text());
    EXPECT_FALSE(result.has_line_starting(QStringLiteral("成功处理: ") + file)) << qPrintable(result.text());
    const QStringList pieces = pieces_of(tmp);
    EXPECT_EQ(kept_of_failure(result, file), pieces.size()) << qPrintable(result.text());
    for (const QString &piece : pieces) {
        EXPECT_GT(decoded_seconds(tmp.filePath(QStringLiteral("split_output/") + piece)), piece_seconds * 0.5)
            << qPrintable(piece);
    }
}

// A faststart MP4 whose moov atom lists ten seconds, of which the bytes
// left hold about two thirds.
struct CutOffCase {
    const char *name;
    std::vector<const char *> args;
};

void PrintTo(const CutOffCase &c, std::ostream *os) { *os << c.name; }

class CutOffFaststart : public ::testing::TestWithParam<CutOffCase> {};

TEST_P(CutOffFaststart, FailsKeepingItsWholePieces)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Cut.mp4"));
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=320x240:rate=25:duration=10.2"), QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:sample_rate=44100:duration=10.2"),
            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"),
            QStringLiteral("-g"), QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
            QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-movflags"), QStringLiteral("+faststart"),
            source});
    keep_first_bytes(source, QFileInfo(source).size() * 2 / 3);
    ASSERT_NEAR(test_support::media_duration(source), 10.2, 0.05);
    QStringList args{QStringLiteral("--mode"), QStringLiteral("fast")};
    for (const char *arg : GetParam().args)
        args << QString::fromUtf8(arg);
    const CliResult result = cli(tmp.path(), args << source);
    expect_failed_keeping_whole_pieces(tmp, result, QStringLiteral("Cut.mp4"), 2.0);
    EXPECT_LT(pieces_of(tmp).size(), 4);
}

INSTANTIATE_TEST_SUITE_P(
    Methods, CutOffFaststart,
    ::testing::Values(CutOffCase{"equal_parts", {"--method", "equal", "--parts", "4"}},
                      CutOffCase{"random", {"--method", "random", "--min", "2.4", "--max", "2.6"}},
                      CutOffCase{"fixed_seconds", {"--method", "fixed", "--seconds", "2.55"}}),
    [](const ::testing::TestParamInfo<CutOffCase> &info) { return std::string(info.param.name); });

// A 6 s MP3 of which the first 19 000 bytes are left: its third second
// holds a fifth of its media, and the fourth none.
TEST(MostlyMissingPiece, IsNotCountedAsWhole)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Short.mp3"));
    test_support::make_audio(source, 6.0);
    keep_first_bytes(source, 19000);
    const CliResult result = cli(tmp.path(), {QStringLiteral("--mode"), QStringLiteral("normal"),
                                              QStringLiteral("--method"), QStringLiteral("fixed"),
                                              QStringLiteral("--seconds"), QStringLiteral("1"), source});
    expect_failed_keeping_whole_pieces(tmp, result, QStringLiteral("Short.mp3"), 1.0);
    EXPECT_EQ(pieces_of(tmp), (QStringList{QStringLiteral("Short_part1.mp3"), QStringLiteral("Short_part2.mp3")}));
}

class EveryCopyMode : public ::testing::TestWithParam<const char *> {};

// Two seconds of zeros in the middle of a 12 s MP3: what follows them
// comes early, and the end the header promises is never reached.
TEST_P(EveryCopyMode, AnMp3DamagedInTheMiddleFails)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Damaged.mp3"));
    test_support::make_audio(source, 12.0);
    zero_middle(source);
    const CliResult result = cli(tmp.path(), {QStringLiteral("--mode"), QString::fromUtf8(GetParam()),
                                              QStringLiteral("--method"), QStringLiteral("fixed"),
                                              QStringLiteral("--seconds"), QStringLiteral("2"), source});
    expect_failed_keeping_whole_pieces(tmp, result, QStringLiteral("Damaged.mp3"), 2.0);
}

// 30 s of MP3 are 30.04 s by the header: a last piece of one frame past
// the third cut, which decodes to a few milliseconds. Every mode leaves it
// out and says so, and the plan shown is what the job writes.
TEST_P(EveryCopyMode, ALastPieceOfOneFrameIsLeftOut)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Thirty.mp3"));
    test_support::make_audio(source, 30.0);
    const QStringList args{QStringLiteral("--mode"), QString::fromUtf8(GetParam()), QStringLiteral("--method"),
                           QStringLiteral("fixed"), QStringLiteral("--seconds"), QStringLiteral("10"), source};
    const CliResult plan = cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + args);
    ASSERT_EQ(plan.exit_code, 0) << qPrintable(plan.text());
    const auto line = std::find_if(plan.out.begin(), plan.out.end(),
                                   [](const QString &each) { return each.startsWith(QLatin1Char('{')); });
    ASSERT_NE(line, plan.out.end()) << qPrintable(plan.text());
    const QJsonArray planned = QJsonDocument::fromJson(line->toUtf8()).object().value(QStringLiteral("pieces")).toArray();
    EXPECT_EQ(planned.size(), 3) << qPrintable(*line);

    const CliResult result = cli(tmp.path(), args);
    ASSERT_EQ(result.exit_code, 0) << qPrintable(result.text());
    EXPECT_TRUE(result.has_line_starting(QStringLiteral("[跳过] Thirty.mp3: 最后一段只有 "))) << qPrintable(result.text());
    const QStringList pieces = pieces_of(tmp);
    EXPECT_EQ(pieces.size(), 3) << qPrintable(pieces.join(QLatin1Char(' ')));
    for (qsizetype i = 0; i < planned.size() && i < pieces.size(); ++i)
        EXPECT_EQ(planned[i].toObject().value(QStringLiteral("name")).toString(), pieces[i]);
}

// A file whose only piece is its last: 0.06 s of sound, a tail of 0.02 s
// trimmed, pieces of 0.05 s. Its packets of 32 ms make a piece of 0.05 s
// less than two of them, which only a piece before the last must hold.
TEST_P(EveryCopyMode, AFileWhoseOnlyPieceIsItsLastIsCut)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Tiny.wav"));
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:sample_rate=32000:duration=0.06"), QStringLiteral("-ac"),
            QStringLiteral("2"), QStringLiteral("-c:a"),
            QStringLiteral("pcm_s16le"), source});
    const CliResult result = cli(tmp.path(), {QStringLiteral("--mode"), QString::fromUtf8(GetParam()),
                                              QStringLiteral("--method"), QStringLiteral("fixed"),
                                              QStringLiteral("--seconds"), QStringLiteral("0.05"),
                                              QStringLiteral("--tail"), QStringLiteral("0.02"), source});
    EXPECT_EQ(result.exit_code, 0) << qPrintable(result.text());
    EXPECT_TRUE(result.has_line_starting(QStringLiteral("成功处理: Tiny.wav"))) << qPrintable(result.text());
    const QStringList pieces = pieces_of(tmp);
    ASSERT_EQ(pieces.size(), 1) << qPrintable(result.text());
    EXPECT_GT(decoded_seconds(tmp.filePath(QStringLiteral("split_output/") + pieces.front())), 0.03);
}

INSTANTIATE_TEST_SUITE_P(Modes, EveryCopyMode, ::testing::Values("fast", "normal"),
                         [](const ::testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// The words of the summary line that tell what became of the files and
// how many pieces they gave, without the time it took.
QString summary_counts(const CliResult &result)
{
    for (const QString &line : result.out) {
        if (line.startsWith(QStringLiteral("处理结束：")))
            return line.section(QStringLiteral("；用时"), 0, 0);
    }
    return {};
}

// A dry run says what the run will do: every file cut, and as many pieces.
TEST(DryRun, FastModesFixedSecondsTellsThePiecesTheRunWrites)
{
    QTemporaryDir tmp;
    QDir().mkpath(tmp.filePath(QStringLiteral("talks")));
    test_support::make_audio(tmp.filePath(QStringLiteral("talks/A.mp3")), 25.0);
    test_support::make_audio(tmp.filePath(QStringLiteral("talks/B.mp3")), 30.0);
    const QStringList args{QStringLiteral("--mode"), QStringLiteral("fast"), QStringLiteral("--method"),
                           QStringLiteral("fixed"), QStringLiteral("--seconds"), QStringLiteral("10"),
                           tmp.filePath(QStringLiteral("talks"))};
    const CliResult dry = cli(tmp.path(), QStringList{QStringLiteral("--dry-run")} + args);
    EXPECT_EQ(dry.exit_code, 0) << qPrintable(dry.text());
    const CliResult real = cli(tmp.path(), args);
    EXPECT_EQ(real.exit_code, 0) << qPrintable(real.text());
    EXPECT_EQ(summary_counts(real),
              QStringLiteral("处理结束：成功 2 个文件，跳过 0 个，失败 0 个，已停止 0 个；共 6 个片段"));
    EXPECT_EQ(summary_counts(dry), summary_counts(real)) << qPrintable(dry.text());
}

// A copy begins each piece at the keyframe at or before it: pieces of a
// video with a keyframe every ten seconds cannot be cut under one
// interval's size, however many pieces a cut asks for.
TEST(SizeLimit, UnderOneKeyframeIntervalFailsAsItSaysKeepingTheLastCutsPieces)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Noisy.mp4"));
    ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=320x240:rate=25:duration=40,noise=alls=60:allf=t"), QStringLiteral("-c:v"),
            QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("ultrafast"), QStringLiteral("-g"),
            QStringLiteral("250"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), source});
    const CliResult result = cli(tmp.path(), {QStringLiteral("--mode"), QStringLiteral("normal"),
                                              QStringLiteral("--max-size"), QStringLiteral("2M"), source});
    EXPECT_EQ(result.exit_code, 1) << qPrintable(result.text());
    const auto failure = std::find_if(result.out.begin(), result.out.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("处理失败 [Noisy.mp4]: "));
    });
    ASSERT_NE(failure, result.out.end()) << qPrintable(result.text());
    EXPECT_TRUE(failure->contains(QStringLiteral("且无法再切小"))) << qPrintable(*failure);
    const QStringList pieces = pieces_of(tmp);
    EXPECT_FALSE(pieces.isEmpty());
    EXPECT_EQ(kept_of_failure(result, QStringLiteral("Noisy.mp4")), pieces.size()) << qPrintable(*failure);
}

// Precise mode encodes the pieces of a book in one run: each piece has
// the chapters of its own stretch, their times from its start, as a piece
// cut alone has them.
TEST(SharedRun, EachPieceCarriesItsOwnChapters)
{
    QTemporaryDir tmp;
    const QString book = tmp.filePath(QStringLiteral("Book.m4a"));
    test_support::make_chaptered(book, 9.0, {{0.0, 3.0, QStringLiteral("A")}, {3.0, 6.0, QStringLiteral("B")},
                                             {6.0, 9.0, QStringLiteral("C")}});
    const CliResult result = cli(tmp.path(), {QStringLiteral("--mode"), QStringLiteral("precise"),
                                              QStringLiteral("--threads"), QStringLiteral("1"),
                                              QStringLiteral("--method"), QStringLiteral("fixed"),
                                              QStringLiteral("--seconds"), QStringLiteral("4"), book});
    ASSERT_EQ(result.exit_code, 0) << qPrintable(result.text());
    const QStringList pieces = pieces_of(tmp);
    ASSERT_EQ(pieces.size(), 3);
    const std::vector<std::vector<mirdavel::tools::Chapter>> expected = {
        {{0.0, 3.0, QStringLiteral("A")}, {3.0, 4.0, QStringLiteral("B")}},
        {{0.0, 2.0, QStringLiteral("B")}, {2.0, 4.0, QStringLiteral("C")}},
        {{0.0, 1.0, QStringLiteral("C")}}};
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        const std::vector<mirdavel::tools::Chapter> chapters =
            mirdavel::tools::probe_chapters(tmp.filePath(QStringLiteral("split_output/") + pieces[static_cast<qsizetype>(k)]));
        ASSERT_EQ(chapters.size(), expected[k].size()) << k;
        for (std::size_t c = 0; c < chapters.size(); ++c) {
            EXPECT_EQ(chapters[c].title, expected[k][c].title) << k;
            EXPECT_NEAR(chapters[c].start, expected[k][c].start, 0.05) << k;
            EXPECT_NEAR(chapters[c].end, expected[k][c].end, 0.05) << k;
        }
    }
}

} // namespace
