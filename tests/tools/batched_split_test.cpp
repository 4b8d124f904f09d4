#include "support/printers.h"
#include "support/cut_times.h"
#include "support/log_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "tools/real_runner.h"
#include "tools/batched_split.h"
#include "common/error.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::FakeTools;

namespace {

using test_support::evenly;

// Gives an empty string both when the option is missing and when nothing follows it, so comparing
// with QString() is how a test says that an option was not passed.
QString arg_after(const QStringList &call, const QString &option)
{
    const qsizetype at = call.indexOf(option);
    return at < 0 ? QString() : call.value(at + 1);
}

class FakeBatches : public ::testing::Test {
protected:
    FakeTools fake;
    // Declared before src and pattern, whose initialisers use it: members are initialised in the
    // order of declaration.
    QTemporaryDir tmp;
    QString src = tmp.filePath(QStringLiteral("Talk.mp3"));
    QString pattern = tmp.filePath(QStringLiteral("split_output/Talk_part%05d.mp3"));
    test_support::LogRecorder logs;
};

// The boundaries run from 0.5 to 1250 in steps of 0.5, and the limits cut them after 1000 and 2000
// of them, at 500 and 1000. With the cut starting at 5 s, the second batch reads 500 + 5 = 505 to
// 1000 + 5 = 1005, and its numbers start at 1 + 1000 = 1001.
TEST_F(FakeBatches, ThreeBatchesCarryTheirRangesAndNumbers)
{
    run_ffmpeg_segment_times_batched(real_runner(), src, pattern, evenly(2500, 0.5), 5.0, 1300.0, DEFAULT_MAX_CHARS,
                                     DEFAULT_MAX_POINTS, &logs);
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 3);
    const struct {
        const char *ss, *to, *start, *first_times;
    } expected[] = {
        {"5.000", "505.000", "1", "0.500000,1.000000,"},
        {"505.000", "1005.000", "1001", "0.500000,1.000000,"},
        {"1005.000", "1300.000", "2001", "0.500000,1.000000,"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(arg_after(calls[i], QStringLiteral("-ss")), QLatin1StringView(expected[i].ss));
        EXPECT_EQ(arg_after(calls[i], QStringLiteral("-to")), QLatin1StringView(expected[i].to));
        EXPECT_EQ(arg_after(calls[i], QStringLiteral("-segment_start_number")),
                  QLatin1StringView(expected[i].start));
        EXPECT_TRUE(arg_after(calls[i], QStringLiteral("-segment_times"))
                        .startsWith(QLatin1StringView(expected[i].first_times)));
    }
    // The last boundary, 1250, counted from its batch's start at 1000. The sound from there to the
    // end at 1300 becomes the last piece.
    EXPECT_TRUE(arg_after(calls[2], QStringLiteral("-segment_times")).endsWith(QStringLiteral(",250.000000")));
    // The ranges in the log leave out the 5 s start that the -ss and -to values include, and the
    // last batch names EOF although an end was given.
    EXPECT_EQ(logs.take(),
              (QStringList{
                  QStringLiteral("[分批执行] 批次 1/3，区间=0.000–500.000，边界数=1000，start_number=1"),
                  QStringLiteral("[分批执行] 批次 2/3，区间=500.000–1000.000，边界数=1000，start_number=1001"),
                  QStringLiteral("[分批执行] 批次 3/3，区间=1000.000–EOF，边界数=500，start_number=2001"),
              }));
}

// A boundary counts when it lies inside the window, which is the end minus the start. In the
// second case that is 27 - 2 = 25, so 0, -1, 25 and 26 drop out, and so does 25 - 1e-10, too close
// to the end to leave a piece. In the third the probed 30 gives a window of 28, which drops 28
// itself. An empty list needs no window and so no probe.
TEST_F(FakeBatches, NoUsableBoundaryMakesOnePlainCut)
{
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"30"}})");
    const QString first = tmp.filePath(QStringLiteral("split_output/Talk_part00001.mp3"));
    const struct {
        std::vector<double> times;
        std::optional<double> to_time;
        int calls; // the probe counts as one when no end is given
    } cases[] = {
        {{}, std::nullopt, 1},
        {{0.0, -1.0, 25.0, 26.0, 25.0 - 1e-10}, 27.0, 1}, // window 25 from ss 2
        {{0.0, 28.0}, std::nullopt, 2},
    };
    for (const auto &c : cases) {
        // Calls add up over the cases; without this the count would include those of the case
        // before.
        fake.clear_calls();
        run_ffmpeg_segment_times_batched(real_runner(), src, pattern, c.times, 2.0, c.to_time, DEFAULT_MAX_CHARS,
                                         DEFAULT_MAX_POINTS, &logs);
        const QList<QStringList> calls = fake.calls();
        ASSERT_EQ(calls.size(), c.calls);
        const QStringList cut = calls.last();
        EXPECT_EQ(cut.last(), first);
        EXPECT_FALSE(cut.contains(QStringLiteral("segment")));
        EXPECT_EQ(arg_after(cut, QStringLiteral("-ss")), QStringLiteral("2.000"));
        // The plain cut takes the caller's end. A probed end is used to sift the boundaries but is
        // not passed on here.
        EXPECT_EQ(arg_after(cut, QStringLiteral("-to")),
                  c.to_time ? QStringLiteral("27.000") : QString());
    }
    EXPECT_TRUE(logs.take().isEmpty());
}

TEST_F(FakeBatches, ProbedEndSortsAndKeepsRepeats)
{
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"30.5"}})");
    run_ffmpeg_segment_times_batched(real_runner(), src, pattern, {20.0, 10.0, 10.0, 40.0}, 0.0, 0.0, DEFAULT_MAX_CHARS,
                                     DEFAULT_MAX_POINTS, &logs);
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].first(), fake.ffprobe());
    EXPECT_EQ(arg_after(calls[1], QStringLiteral("-segment_times")),
              QStringLiteral("10.000000,10.000000,20.000000"));
    // Unlike the plain cut without boundaries, a batch run does pass the probed end on.
    EXPECT_EQ(arg_after(calls[1], QStringLiteral("-to")), QStringLiteral("30.500"));
    EXPECT_FALSE(calls[1].contains(QStringLiteral("-ss")));
    EXPECT_EQ(logs.take(),
              QStringList{QStringLiteral("[分批执行] 批次 1/1，区间=0.000–EOF，边界数=3，start_number=1")});
}

// Without an end the window is unknown, so the boundaries at 1 and 2 are not used and the source
// goes to the first piece's name in one run, which has no -to.
TEST_F(FakeBatches, FailedProbeMakesOneWholePiece)
{
    fake.answer("FFPROBE", "EXIT", "1");
    run_ffmpeg_segment_times_batched(real_runner(), src, pattern, {1.0, 2.0});
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_FALSE(calls[1].contains(QStringLiteral("-to")));
    EXPECT_EQ(calls[1].last(), tmp.filePath(QStringLiteral("split_output/Talk_part00001.mp3")));
}

// "1.000000" is longer than the limit of 5 characters, so the chunking leaves an empty batch and
// then one batch for each boundary. The empty one has no times to hand to the segment muxer and
// becomes a plain cut; it still uses up number 1, which is why the next batches start at 2 and 3.
TEST_F(FakeBatches, EmptyBatchBecomesOnePlainCut)
{
    run_ffmpeg_segment_times_batched(real_runner(), src, pattern, {1.0, 2.0}, 0.0, 10.0, 5, 1000, &logs);
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 3);
    EXPECT_EQ(calls[0].last(), tmp.filePath(QStringLiteral("split_output/Talk_part00001.mp3")));
    EXPECT_EQ(arg_after(calls[1], QStringLiteral("-segment_start_number")), QStringLiteral("2"));
    EXPECT_EQ(arg_after(calls[2], QStringLiteral("-segment_start_number")), QStringLiteral("3"));
}

// The real ffmpeg: batches number their files on from each other. Low
// limits put the seams a few pieces apart, where the defaults would need
// thousands of files to reach them.
class RealBatches : public ::testing::Test {
protected:
    // Runs once for each suite, so also for BatchSeams, which inherits it. Suites run one after
    // another, so each fills the shared pointer anew and removes its own folder.
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("long.mp3")), 6.0);
    }
    static void TearDownTestSuite() { delete media; }

    static QString source() { return media->filePath(QStringLiteral("long.mp3")); }
    QString out_dir() const { return tmp.filePath(QStringLiteral("split_output")); }
    QString pattern() const { return out_dir() + QStringLiteral("/Long_part%05d.mp3"); }
    QString piece(int number) const
    {
        // The number is filled into the literal before the folder is joined on, and padded to five
        // digits to match the pattern's %05d.
        return out_dir() + QStringLiteral("/Long_part%1.mp3").arg(number, 5, 10, QLatin1Char('0'));
    }

    // Zero padding makes the order of numbers the order of names, so this list can be compared
    // with the sorted one from file_names.
    QStringList expected_names(int last) const
    {
        QStringList names;
        for (int i = 1; i <= last; ++i)
            names << QStringLiteral("Long_part%1.mp3").arg(i, 5, 10, QLatin1Char('0'));
        return names;
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

struct SeamCase {
    const char *name;
    int boundaries;
    double step;
    int max_chars;
    int max_points;
    int batches;
};

// Without it gtest would print the bytes of the struct for a failing case.
void PrintTo(const SeamCase &c, std::ostream *os) { *os << c.name; }

class BatchSeams : public RealBatches, public ::testing::WithParamInterface<SeamCase> {};

// Every piece is there once, and each but the last lasts one step, also on
// either side of a seam. The file where a batch before the last stops only
// marks where the next goes on: it is no piece, and the next batch's first
// piece takes its name without sending anything to the trash.
TEST_P(BatchSeams, PiecesNumberOnAcrossTheSeams)
{
    const SeamCase &c = GetParam();
    test_support::LogRecorder logs;
    std::int64_t written = 0;
    std::vector<ListedPiece> listed;
    run_ffmpeg_segment_times_batched(real_runner(), source(), pattern(), evenly(c.boundaries, c.step), 0.0,
                                     std::nullopt, c.max_chars, c.max_points, &logs, {}, &written, &listed);
    EXPECT_EQ(logs.take().size(), c.batches);
    // N boundaries make N + 1 pieces however many batches they are spread over; the files that
    // mark a seam are not counted.
    EXPECT_EQ(written, c.boundaries + 1);
    EXPECT_EQ(listed.size(), static_cast<std::size_t>(c.boundaries + 1));
    ASSERT_EQ(test_support::file_names(out_dir()), expected_names(c.boundaries + 1));
    // A stream copy keeps whole MP3 frames, so a piece is only near its step. A piece lost or
    // doubled at a seam would be off by a whole step, 0.1 s or more.
    for (int n = 1; n <= c.boundaries; ++n)
        EXPECT_NEAR(test_support::media_duration(piece(n)), c.step, 0.06) << n;
    EXPECT_NEAR(test_support::media_duration(piece(c.boundaries + 1)),
                test_support::media_duration(source()) - c.boundaries * c.step, 0.1);
}

// "0.500000,1.000000,1.500000", the offsets of three boundaries from their
// batch's start, is 26 characters.
INSTANTIATE_TEST_SUITE_P(
    Table, BatchSeams,
    ::testing::Values(SeamCase{"one_boundary_past_the_point_limit", 5, 0.25, DEFAULT_MAX_CHARS, 4, 2},
                      SeamCase{"two_full_batches_by_points_and_a_rest", 10, 0.1, DEFAULT_MAX_CHARS, 4, 3},
                      SeamCase{"three_boundaries_a_batch_by_characters", 7, 0.5, 26, DEFAULT_MAX_POINTS, 3}),
    [](const auto &info) { return std::string(info.param.name); });

// With at most 4 boundaries a batch, the first writes pieces 1 to 4 and the second has to begin at
// 5.
TEST_F(RealBatches, FailingSecondBatchKeepsTheFirstBatchsFiles)
{
    // A folder where the second batch's first file must go makes it fail.
    QDir().mkpath(piece(5));
    EXPECT_THROW(run_ffmpeg_segment_times_batched(real_runner(), source(), pattern(), evenly(10, 0.1), 0.0,
                                                  std::nullopt, DEFAULT_MAX_CHARS, 4),
                 mirdavel::Error);
    // The folder standing at number 5 is not a file and so not in the list; what matters is that
    // the failure took none of the first four away.
    EXPECT_EQ(test_support::file_names(out_dir()), expected_names(4));
}

} // namespace
