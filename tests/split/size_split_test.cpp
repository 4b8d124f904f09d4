#include "support/printers.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "split/file_processor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;

namespace {

enum class Mode { Fast, Normal, Precise };

constexpr qint64 LIMIT = 64 * 1024;

test_support::WorkerRun run_file(const QString &source, Mode mode, const QString &limit)
{
    jobs::ParamSnapshot p;
    p.split_method = SplitMethod::MaxSize;
    p.max_size_entry = limit;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    return test_support::run_as_worker(source, p);
}

class SizeSplit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        // 10 s: its bytes lie in the noise of its second half, so a plan by
        // its mean rate makes the noise pieces about twice too large.
        test_support::make_silence_then_noise(media->filePath(QStringLiteral("Uneven.flac")), 5.0);
        test_support::make_audio(media->filePath(QStringLiteral("Tone.mp3")), 12.0);
        test_support::make_video(media->filePath(QStringLiteral("Clip.mp4")), 8.0);
        // One keyframe in 6 s: no copy can cut it.
        test_support::make_video(media->filePath(QStringLiteral("Still.mp4")), 6.0, 1000);
    }
    static void TearDownTestSuite() { delete media; }

    QString copy(const QString &name) const
    {
        const QString target = tmp.filePath(name);
        EXPECT_TRUE(QFile::copy(media->filePath(name), target));
        return target;
    }
    QString out(const QString &name = {}) const
    {
        return tmp.filePath(QStringLiteral("split_output")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }
    static QString logs(const test_support::WorkerRun &run) { return run.logs.join(QLatin1Char('\n')); }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// Every piece fits under the limit, in every mode, and the pieces together
// play as long as the source; the folder holds exactly the pieces written.
TEST_F(SizeSplit, EveryPieceFitsAndTheLengthsAddUp)
{
    struct Case {
        const char *source;
        Mode mode;
    };
    const Case cases[] = {
        {"Uneven.flac", Mode::Fast}, {"Uneven.flac", Mode::Normal}, {"Uneven.flac", Mode::Precise},
        {"Tone.mp3", Mode::Fast},    {"Clip.mp4", Mode::Fast},      {"Clip.mp4", Mode::Precise},
    };
    for (const Case &c : cases) {
        const QString what = QStringLiteral("%1 mode %2").arg(QString::fromUtf8(c.source)).arg(static_cast<int>(c.mode));
        const QString source = copy(QString::fromUtf8(c.source));
        const test_support::WorkerRun run = run_file(source, c.mode, QStringLiteral("64K"));
        ASSERT_EQ(run.failure, QString()) << qPrintable(what + QLatin1Char('\n') + logs(run));
        const QStringList pieces = test_support::file_names(out());
        EXPECT_EQ(pieces.size(), run.outcome.pieces) << qPrintable(what);
        EXPECT_GE(pieces.size(), 2) << qPrintable(what);
        double total = 0.0;
        for (const QString &piece : pieces) {
            EXPECT_LE(QFileInfo(out(piece)).size(), LIMIT) << qPrintable(what + QLatin1Char(' ') + piece);
            total += test_support::media_duration(out(piece));
        }
        EXPECT_NEAR(total, test_support::media_duration(source), 0.04 * static_cast<double>(pieces.size()))
            << qPrintable(what);
        QDir(out()).removeRecursively();
        QFile::remove(source);
    }
}

// The plan by the mean rate overshoots where the noise is: the pieces are
// weighed, the file is cut again into more, and what the first cut wrote
// and the second did not is gone, the names running on without a gap.
TEST_F(SizeSplit, APieceOverTheLimitIsCutAgain)
{
    for (const Mode mode : {Mode::Fast, Mode::Normal}) {
        const QString source = copy(QStringLiteral("Uneven.flac"));
        const test_support::WorkerRun run = run_file(source, mode, QStringLiteral("64K"));
        ASSERT_EQ(run.failure, QString()) << qPrintable(logs(run));
        EXPECT_TRUE(run.logs.contains(QStringLiteral("[按大小] Uneven.flac：上限 64K，第 1 轮切成 4 份")))
            << qPrintable(logs(run));
        EXPECT_TRUE(logs(run).contains(QStringLiteral("超过上限，重新切分"))) << qPrintable(logs(run));
        EXPECT_TRUE(logs(run).contains(QStringLiteral("第 2 轮"))) << qPrintable(logs(run));
        const QStringList pieces = test_support::file_names(out());
        ASSERT_GT(pieces.size(), 4);
        QStringList expected;
        for (qsizetype n = 1; n <= pieces.size(); ++n) {
            expected << (mode == Mode::Fast ? QStringLiteral("Uneven_part%1.flac").arg(n, 5, 10, QLatin1Char('0'))
                                            : QStringLiteral("Uneven_part%1.flac").arg(n));
        }
        expected.sort();
        EXPECT_EQ(pieces, expected);
        EXPECT_EQ(run.outcome.written.size(), pieces.size());
        for (const QString &piece : pieces)
            EXPECT_LE(QFileInfo(out(piece)).size(), LIMIT) << qPrintable(piece);
        QDir(out()).removeRecursively();
        QFile::remove(source);
    }
}

// A keyframe interval larger than the limit cannot be cut by a copy: the
// file fails with a line that says why, after a bounded number of cuts.
TEST_F(SizeSplit, ALimitBelowOneKeyframeIntervalFails)
{
    ASSERT_GT(QFileInfo(media->filePath(QStringLiteral("Still.mp4"))).size(), 2 * LIMIT);
    const QString source = copy(QStringLiteral("Still.mp4"));
    const test_support::WorkerRun run = run_file(source, Mode::Fast, QStringLiteral("64K"));
    EXPECT_TRUE(run.failure.contains(QStringLiteral("超过大小上限 64K，且无法再切小"))) << qPrintable(run.failure);
    EXPECT_EQ(run.logs.filter(QStringLiteral("[按大小]")).size(), 3) << qPrintable(logs(run));
}

} // namespace
