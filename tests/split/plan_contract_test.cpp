#include "support/printers.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "jobs/params.h"
#include "jobs/typed_settings.h"
#include "split/file_processor.h"
#include "split/trim_batch.h"
#include "tools/real_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

// What a file's job says it wrote is what it wrote: the pieces counted as
// planned are those on disk, and a trim that a copy cannot make is refused
// rather than reported done.
namespace {

using namespace mirdavel;
using namespace mirdavel::split;

// The file table's count of a file's pieces: the last word on it.
class PieceCountRecorder final : public Reporter {
public:
    void log(const QString &line) override
    {
        std::lock_guard lock(m_mutex);
        lines << line;
    }
    void pieces(std::int64_t written, std::int64_t planned) override
    {
        std::lock_guard lock(m_mutex);
        last = {written, planned};
    }
    std::pair<std::int64_t, std::int64_t> last{-1, -1};
    QStringList lines;

private:
    std::mutex m_mutex;
};

FileJob job_of(const jobs::ParamSnapshot &params, Reporter *reporter)
{
    return jobs::file_job([settings = jobs::job_settings(params)] { return settings; }, reporter, StopToken(),
                          tools::real_runner());
}

jobs::ParamSnapshot fast_params(SplitMethod method)
{
    jobs::ParamSnapshot p;
    p.split_method = method;
    p.fast_mode_var = 1;
    p.precise_mode_var = 0;
    return p;
}

QStringList pieces_in(const QString &dir)
{
    QStringList names = test_support::file_names(dir);
    names.removeIf([](const QString &name) { return name.endsWith(QStringLiteral(".csv")); });
    return names;
}

struct CountCase {
    const char *name;
    double seconds;
    int gop;
    std::function<void(jobs::ParamSnapshot &)> set;
    std::int64_t pieces;
};

void PrintTo(const CountCase &c, std::ostream *os)
{
    *os << c.name;
}

class FastVideoCounts : public ::testing::TestWithParam<CountCase> {
protected:
    QTemporaryDir tmp;
};

// Keyframes merge a video's cuts in fast mode: the file's count of pieces
// planned is then the count written, not the count asked for.
TEST_P(FastVideoCounts, ThePiecesCountedAreThePiecesWritten)
{
    const CountCase &c = GetParam();
    const QString clip = tmp.filePath(QStringLiteral("Clip.mp4"));
    test_support::make_video(clip, c.seconds, c.gop);
    jobs::ParamSnapshot p = fast_params(SplitMethod::EqualParts);
    c.set(p);
    PieceCountRecorder recorder;
    const FileOutcome outcome = process_single_file(clip, {}, job_of(p, &recorder));
    EXPECT_EQ(outcome.status, FileOutcome::Status::Done);
    EXPECT_EQ(pieces_in(tmp.filePath(QStringLiteral("split_output"))).size(), c.pieces);
    EXPECT_EQ(outcome.pieces, c.pieces);
    EXPECT_EQ(outcome.planned, c.pieces);
    EXPECT_EQ(recorder.last, std::make_pair(c.pieces, c.pieces));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FastVideoCounts,
    ::testing::Values(
        // One keyframe in 10 s: two parts asked, one piece the muxer can write.
        CountCase{"OneKeyframe", 10.0, 250, [](jobs::ParamSnapshot &p) { p.parts_entry = QStringLiteral("2"); }, 1},
        // Keyframes every 4 s, fixed 4 s after a head of 1.5 s and before a
        // tail of 2 s: seven pieces from 0 s to 28 s, none past the tail.
        CountCase{"FixedWithHeadAndTail", 30.0, 100,
                  [](jobs::ParamSnapshot &p) {
                      p.split_method = SplitMethod::FixedSeconds;
                      p.seconds_entry = QStringLiteral("4");
                      p.trim_head_entry = QStringLiteral("1.5");
                      p.trim_tail_entry = QStringLiteral("2");
                  },
                  7}),
    [](const ::testing::TestParamInfo<CountCase> &info) { return std::string(info.param.name); });

// The piece report gives where each piece really begins: a copy of video
// after a head trim begins at the keyframe before it.
TEST(FastVideoReport, TellsWhereEachPieceBegins)
{
    QTemporaryDir tmp;
    const QString clip = tmp.filePath(QStringLiteral("Clip.mp4"));
    test_support::make_video(clip, 30.0, 100);
    jobs::ParamSnapshot p = fast_params(SplitMethod::FixedSeconds);
    p.seconds_entry = QStringLiteral("4");
    p.trim_head_entry = QStringLiteral("1.5");
    p.trim_tail_entry = QStringLiteral("2");
    p.piece_report_var = 1;
    PieceCountRecorder recorder;
    process_single_file(clip, {}, job_of(p, &recorder));
    QFile report(tmp.filePath(QStringLiteral("split_output/Clip_pieces.csv")));
    ASSERT_TRUE(report.open(QIODevice::ReadOnly));
    QStringList rows = QString::fromUtf8(report.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    rows.removeFirst();
    ASSERT_EQ(rows.size(), 7);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const QStringList row = rows[i].split(QLatin1Char(','));
        // Planned and written: from the keyframe at 4·i seconds.
        EXPECT_DOUBLE_EQ(row[1].toDouble(), 4.0 * static_cast<double>(i)) << qPrintable(rows[i]);
        EXPECT_NEAR(row[3].toDouble(), 4.0 * static_cast<double>(i), 0.1) << qPrintable(rows[i]);
    }
}

struct MissCase {
    const char *name;
    const char *source;
    // What the stand-in ffmpeg is told to write.
    const char *key;
    const char *value;
    const char *line; // the file's failure; none when empty
};

void PrintTo(const MissCase &c, std::ostream *os)
{
    *os << c.name;
}

class WrittenAgainstThePlan : public ::testing::TestWithParam<MissCase> {};

// A piece the segment muxer lists away from its plan fails the file with a
// line naming it, keeping the whole pieces; it is never reported done.
TEST_P(WrittenAgainstThePlan, APieceThatMissesItsPlanFailsTheFile)
{
    const MissCase &c = GetParam();
    test_support::FakeTools fake;
    QTemporaryDir tmp;
    const QString source = test_support::touch_file(tmp.filePath(QString::fromLatin1(c.source)));
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"30"}})");
    fake.answer("FFMPEG", c.key, c.value);
    jobs::ParamSnapshot p = fast_params(SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("3");
    p.piece_tags_var = 0;
    PieceCountRecorder recorder;
    QString failure;
    try {
        process_single_file(source, 30.0, job_of(p, &recorder));
    } catch (const std::exception &e) {
        failure = error_message(e);
    }
    EXPECT_EQ(failure, QString::fromUtf8(c.line));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WrittenAgainstThePlan,
    ::testing::Values(
        MissCase{"SoundAfterItsCut", "Talk.mp3", "LIST_SHIFT", "1.5",
                 "第 2 个片段写出的是 11.500–21.500 秒，计划是 10.000–20.000 秒（已保留 3 个完整片段）"},
        // A piece past the end of the window holds what the tail keeps out.
        MissCase{"SoundPastTheWindow", "Talk.mp3", "LIST_SHIFT", "25",
                 "第 2 个片段写出的是 35.000–45.000 秒，计划是 30.000–30.000 秒（已保留 3 个完整片段）"},
        MissCase{"VideoBeforeItsCut", "Clip.mkv", "LIST_SHIFT", "-1",
                 "第 2 个片段写出的是 9.000–19.000 秒，计划是 10.000–20.000 秒（已保留 3 个完整片段）"},
        // Keyframes decide how many pieces a video gives, at most one a cut.
        MissCase{"VideoPiecesPastItsCuts", "Clip.mkv", "SEGMENT_PIECES", "4",
                 "第 4 个片段写出的是 25.000–30.000 秒，计划是 30.000–30.000 秒（已保留 4 个完整片段）"},
        // The muxer lists a piece of video by its first packet, which the
        // list's slack lets come a little before its cut.
        MissCase{"VideoListedWithinTheSlackOfItsCut", "Clip.mkv", "LIST_SHIFT", "-0.08", ""}),
    [](const ::testing::TestParamInfo<MissCase> &info) { return std::string(info.param.name); });

// Where the plan read the keyframes (here for the piece report), it knows
// how many pieces the muxer writes: fewer fail the file, even when the
// last one reaches the end of the window.
TEST(WrittenAgainstTheKeyframes, FewerVideoPiecesThanPlannedFailTheFile)
{
    test_support::FakeTools fake;
    QTemporaryDir tmp;
    const QString source = test_support::touch_file(tmp.filePath(QStringLiteral("Clip.mkv")));
    fake.answer("FFPROBE", "STDOUT", "0.000000,K__\n10.000000,K__\n20.000000,K__\n");
    fake.answer("FFMPEG", "SEGMENT_PIECES", "2");
    jobs::ParamSnapshot p = fast_params(SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("3");
    p.piece_tags_var = 0;
    p.piece_report_var = 1;
    PieceCountRecorder recorder;
    QString failure;
    try {
        process_single_file(source, 30.0, job_of(p, &recorder));
    } catch (const std::exception &e) {
        failure = error_message(e);
    }
    EXPECT_EQ(failure, QStringLiteral("只写出 2 个片段，计划 3 个（源文件的内容可能不完整）（已保留 2 个完整片段）"));
}

struct TrimCase {
    const char *name;
    const char *head;
    bool refused;
};

void PrintTo(const TrimCase &c, std::ostream *os)
{
    *os << c.name;
}

class VideoTrimCopy : public ::testing::TestWithParam<std::tuple<TrimCase, int>> {};

// A trim's copy of video begins at the keyframe at or before its head: a
// head between keyframes would leave the head in, so it is refused, in
// fast and normal mode alike; a head on a keyframe is trimmed.
TEST_P(VideoTrimCopy, AHeadBetweenKeyframesIsRefused)
{
    const auto &[c, fast] = GetParam();
    QTemporaryDir tmp;
    const QString clip = tmp.filePath(QStringLiteral("Clip.mp4"));
    test_support::make_video(clip, 10.0, 100); // keyframes at 0, 4 and 8 s
    jobs::ParamSnapshot p = fast_params(SplitMethod::EqualParts);
    p.fast_mode_var = fast;
    p.trim_head_entry = QString::fromLatin1(c.head);
    p.trim_tail_entry = QStringLiteral("2");
    PieceCountRecorder recorder;
    const QString out = tmp.filePath(QStringLiteral("trim_output"));
    QDir().mkpath(out);
    QString failure;
    try {
        trim_single_file(clip, {}, out, job_of(p, &recorder));
    } catch (const std::exception &e) {
        failure = error_message(e);
    }
    const QString trimmed = QDir(out).filePath(QStringLiteral("Clip_trim.mp4"));
    if (c.refused) {
        EXPECT_TRUE(failure.contains(QStringLiteral("复制视频只能从关键帧开始：片头 3.000 秒之前最近的关键帧在 0.000 秒")))
            << qPrintable(failure);
        EXPECT_FALSE(QFileInfo::exists(trimmed));
        EXPECT_FALSE(recorder.lines.join(u'\n').contains(QStringLiteral("[OK]")));
    } else {
        EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
        EXPECT_NEAR(test_support::video_frames(trimmed) / 25.0, 4.0, 0.1);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoTrimCopy,
                         ::testing::Combine(::testing::Values(TrimCase{"BetweenKeyframes", "3", true},
                                                              TrimCase{"OnAKeyframe", "4", false}),
                                            ::testing::Values(1, 0)),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name)
                                 + (std::get<1>(info.param) ? "Fast" : "Normal");
                         });

} // namespace
