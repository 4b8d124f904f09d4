#include "support/printers.h"
#include "support/chapter_media.h"
#include "support/event_recorder.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "jobs/job_engine.h"
#include "jobs/typed_settings.h"
#include "split/file_processor.h"
#include "tools/probes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// A file counts as done only with pieces that can be read back, and a file
// that fails part-way says what it kept.
namespace {

using namespace mirdavel;
using namespace mirdavel::split;
using test_support::EventRecorder;
using test_support::decoded_seconds;
using test_support::file_names;

enum class Mode { Fast, Normal, Precise };

struct Result {
    QString failure;
    QStringList logs;
    QStringList pieces;
};

// Cuts `source` at fixed seconds as a worker would. `listed`: the duration
// the job's lister read, when it read one.
// With `parts`, in equal parts instead.
Result cut(const QString &source, Mode mode, const QString &seconds, const QString &head,
           std::optional<double> listed, const QString &parts = QString())
{
    jobs::ParamSnapshot p;
    p.split_method = parts.isEmpty() ? SplitMethod::FixedSeconds : SplitMethod::EqualParts;
    p.seconds_entry = seconds;
    p.parts_entry = parts;
    p.trim_head_entry = head;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    const test_support::WorkerRun run = test_support::run_as_worker(source, p, ListedSource(listed));
    Result result;
    result.failure = run.failure;
    result.logs = run.logs;
    result.pieces = file_names(QFileInfo(source).absolutePath() + QStringLiteral("/split_output"));
    return result;
}

// Sources, made at test time: a 2 s tone in MP3 is 2.037551 s long by its
// header, and its last 0.038 s hold the encoder's delay and padding, no
// sound; the FLAC lasts 2.01 s; Half.mp3 is a 12 s MP3 of which only the
// first half of the bytes is left (Half.mkv the same in H.264 with a
// keyframe a second), Most.mp3 and Most.mkv are 6 s long by their headers,
// without the last tenth of their bytes.
QString make_source(const QTemporaryDir &dir, const QString &name)
{
    const QString path = dir.filePath(name);
    const bool half = name.startsWith(QStringLiteral("Half."));
    if (half || name.startsWith(QStringLiteral("Most."))) {
        const QString whole = dir.filePath(QStringLiteral("whole.") + QFileInfo(name).suffix());
        if (name.endsWith(QStringLiteral(".mkv")))
            test_support::make_video(whole, half ? 12.0 : 6.0);
        else
            test_support::make_audio(whole, half ? 12.0 : 6.0);
        QFile in(whole);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(in.read(half ? in.size() / 2 : in.size() * 9 / 10));
        QFile::remove(whole);
    } else {
        test_support::make_audio(path, name.endsWith(QStringLiteral(".flac")) ? 2.01 : 2.0);
    }
    return path;
}

struct Case {
    const char *name;
    const char *source;
    Mode mode;
    const char *seconds;
    const char *head;
    bool listed; // the lister read the duration
    std::optional<std::vector<const char *>> pieces; // none: any count
    const char *log_start;     // a log line that starts so; none when empty
    const char *failure_part;  // a failure that holds this; none when empty
    const char *parts = "";    // equal parts instead of `seconds`
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.name; }

class NoFalseResult : public ::testing::TestWithParam<Case> {};

TEST_P(NoFalseResult, EveryPieceKeptCanBeReadBack)
{
    const Case &c = GetParam();
    QTemporaryDir tmp;
    const QString source = make_source(tmp, QString::fromUtf8(c.source));
    const std::optional<double> listed =
        c.listed ? std::optional<double>(test_support::media_duration(source)) : std::nullopt;
    const Result result =
        cut(source, c.mode, QString::fromUtf8(c.seconds), QString::fromUtf8(c.head), listed, QString::fromUtf8(c.parts));
    const QString logs = result.logs.join(QLatin1Char('\n'));
    if (*c.failure_part)
        EXPECT_TRUE(result.failure.contains(QString::fromUtf8(c.failure_part))) << qPrintable(result.failure);
    else
        EXPECT_EQ(result.failure, QString()) << qPrintable(logs);
    if (c.pieces) {
        QStringList expected;
        for (const char *piece : *c.pieces)
            expected << QString::fromUtf8(piece);
        EXPECT_EQ(result.pieces, expected);
    }
    if (*c.log_start) {
        EXPECT_TRUE(std::any_of(result.logs.begin(), result.logs.end(), [&c](const QString &line) {
            return line.startsWith(QString::fromUtf8(c.log_start));
        })) << qPrintable(logs);
    }
    for (const QString &piece : result.pieces)
        EXPECT_GT(decoded_seconds(tmp.filePath(QStringLiteral("split_output/") + piece)), 0.02) << qPrintable(piece);
}

INSTANTIATE_TEST_SUITE_P(
    ShortLastPieces, NoFalseResult,
    ::testing::Values(
        // Every piece is encoded, and the last one holds no sound at all.
        Case{"precise_mp3_tail", "Two.mp3", Mode::Precise, "0.5", "", true,
             std::vector<const char *>{"Two_part1.m4a", "Two_part2.m4a", "Two_part3.m4a", "Two_part4.m4a"},
             "[跳过] Two.mp3: 最后一段只有 0.038 秒，不足一帧（0.051 秒）", ""},
        // A copy of one MP3 frame is a file ffprobe cannot open.
        Case{"normal_mp3_tail", "Two.mp3", Mode::Normal, "0.5", "", true,
             std::vector<const char *>{"Two_part1.mp3", "Two_part2.mp3", "Two_part3.mp3", "Two_part4.mp3"},
             "[跳过] Two.mp3: 最后一段只有 0.038 秒", ""},
        // The segment muxer's last piece is its source's last frame.
        Case{"fast_mp3_one_frame", "Two.mp3", Mode::Fast, "1.02", "", false,
             std::vector<const char *>{"Two_part00001.mp3", "Two_part00002.mp3"}, "[跳过] Two.mp3: 最后一段只有 0.026 秒", ""},
        // FLAC is cut one piece at a time in fast mode, by the same rule.
        Case{"fast_flac_tail", "Two.flac", Mode::Fast, "0.5", "", true,
             std::vector<const char *>{"Two_part00001.flac", "Two_part00002.flac", "Two_part00003.flac", "Two_part00004.flac"},
             "[跳过] Two.flac: 最后一段只有 0.010 秒", ""},
        // A head trim past the end: nothing to cut, as in the other modes.
        Case{"fast_head_past_the_end_mp3", "Two.mp3", Mode::Fast, "0.5", "5", false, std::vector<const char *>{},
             "[跳过] Two.mp3 无有效时长", ""},
        Case{"fast_head_past_the_end_m4a", "Two.m4a", Mode::Fast, "0.5", "5", false, std::vector<const char *>{},
             "[跳过] Two.m4a 无有效时长", ""},
        // The header says 12 s, the media ends near 6 s: the file fails
        // and says what it kept.
        Case{"fast_truncated_source", "Half.mp3", Mode::Fast, "1", "", true, std::nullopt, "",
             "源文件的内容可能不完整）（已保留 "},
        // The same with no duration read beforehand: the tool's own reading
        // of the header tells.
        Case{"fast_truncated_source_unprobed", "Half.mp3", Mode::Fast, "1", "", false, std::nullopt, "",
             "源文件的内容可能不完整）（已保留 "},
        // Sound is cut at every boundary: a segment run that wrote fewer
        // pieces met the end of the media before the header's.
        Case{"fast_truncated_source_equal_parts", "Half.mp3", Mode::Fast, "", "", true, std::nullopt, "",
             "只写出 2 个片段，计划 3 个（源文件的内容可能不完整）（已保留 2 个完整片段）", "3"},
        // Keyframes decide how many pieces a video gives: its last one
        // must still reach the end of the window.
        Case{"fast_truncated_video_equal_parts", "Half.mkv", Mode::Fast, "", "", true, std::nullopt, "",
             "源文件的内容可能不完整）（已保留 ", "3"},
        // A cut after the media's end writes nothing, however short it is.
        Case{"normal_truncated_source", "Half.mp3", Mode::Normal, "1", "", true, std::nullopt, "",
             "没有写入任何音频或视频内容（已保留 "},
        // A last piece that the source's media leaves less than a second
        // short is whole: what the header promised is not there to cut.
        Case{"normal_source_a_little_short", "Most.mp3", Mode::Normal, "5", "", true,
             std::vector<const char *>{"Most_part1.mp3", "Most_part2.mp3"}, "", ""},
        // The segment muxer's last piece ends 0.7 s before the container
        // says, within the slack of a source that ends a little early.
        Case{"fast_source_a_little_short", "Most.mkv", Mode::Fast, "2", "", true,
             std::vector<const char *>{"Most_part00001.mkv", "Most_part00002.mkv", "Most_part00003.mkv"}, "", ""},
        // Pieces of 50 ms hold one or two 26 ms frames: refused up front.
        Case{"fast_mp3_pieces_of_one_frame", "Two.mp3", Mode::Fast, "0.05", "", false,
             std::vector<const char *>{}, "", "切割片段过短：第 1 段约 0.050 秒，短于 0.052 秒的下限"},
        Case{"normal_mp3_pieces_of_one_frame", "Two.mp3", Mode::Normal, "0.05", "", true,
             std::vector<const char *>{}, "", "切割片段过短：第 1 段约 0.050 秒，短于 0.052 秒的下限"}),
    [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.name); });

// A file that fails part-way keeps its whole pieces: the failure line says
// how many, and the job's summary counts them.
TEST(PartWayFailure, TheFailureLineAndTheSummaryCountTheKeptPieces)
{
    QTemporaryDir tmp;
    // A video whose header claims twice the media it holds: its second
    // half writes nothing.
    const QString whole = tmp.filePath(QStringLiteral("whole.mkv"));
    test_support::make_video(whole, 8.0);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const QString source = tmp.filePath(QStringLiteral("sub/Cut.mkv"));
    QDir().mkpath(tmp.filePath(QStringLiteral("sub")));
    QFile out(source);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.read(in.size() / 2));
    out.close();

    EventRecorder events;
    QObject ui_context;
    bool ended = false;
    jobs::EngineHooks hooks;
    hooks.source_items = [source] { return QStringList{source}; };
    hooks.post_to_ui = [&ui_context](int delay_ms, std::function<void()> work) {
        QMetaObject::invokeMethod(
            &ui_context, [&ui_context, delay_ms, work] { QTimer::singleShot(delay_ms, &ui_context, work); },
            Qt::QueuedConnection);
    };
    hooks.reset_ui = [&ended] { ended = true; };
    hooks.open_directory = [](const QString &) {};
    jobs::JobEngine engine(events.channel, hooks);
    jobs::ParamSnapshot params;
    params.fast_mode_var = 0;
    params.parts_entry = QStringLiteral("4");
    engine.start(jobs::job_settings(params), 1);
    ASSERT_TRUE(events.wait_until([&] {
        const QStringList logs = events.logs();
        return ended && std::any_of(logs.begin(), logs.end(), [](const QString &line) {
                   return line.startsWith(QStringLiteral("处理结束："));
               });
    }, 60000)) << qPrintable(events.logs().join(QLatin1Char('\n')));
    const QStringList kept = file_names(tmp.filePath(QStringLiteral("sub/split_output")));
    ASSERT_FALSE(kept.isEmpty());
    ASSERT_LT(kept.size(), 4);
    const QStringList logs = events.logs();
    const auto failure = std::find_if(logs.begin(), logs.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("处理失败 [Cut.mkv]: "));
    });
    ASSERT_NE(failure, logs.end()) << qPrintable(logs.join(QLatin1Char('\n')));
    EXPECT_TRUE(failure->endsWith(QStringLiteral("（已保留 %1 个完整片段）").arg(kept.size()))) << qPrintable(*failure);
    const auto summary = std::find_if(logs.begin(), logs.end(), [](const QString &line) {
        return line.startsWith(QStringLiteral("处理结束："));
    });
    EXPECT_TRUE(summary->startsWith(
        QStringLiteral("处理结束：成功 0 个文件，跳过 0 个，失败 1 个，已停止 0 个；共 %1 个片段；").arg(kept.size())))
        << qPrintable(*summary);
}

// A book whose chapter list runs on past its sound is as long as its sound:
// a plan on the container's length would cut pieces of nothing.
TEST(ChapterTrack, AChapterListPastTheSoundDoesNotLengthenTheFile)
{
    QTemporaryDir tmp;
    const QString book = tmp.filePath(QStringLiteral("Book.m4a"));
    test_support::make_chaptered(book, 4.0, {{0.0, 2.0, QStringLiteral("A")}, {2.0, 6.0, QStringLiteral("B")}});
    ASSERT_NEAR(test_support::media_duration(book), 6.0, 0.05); // what the container says
    const tools::MediaFacts facts = tools::probe_media(book);
    ASSERT_TRUE(facts.duration.has_value());
    EXPECT_NEAR(*facts.duration, 4.0, 0.05);

    jobs::ParamSnapshot p;
    p.parts_entry = QStringLiteral("3");
    p.fast_mode_var = 0;
    EXPECT_EQ(test_support::run_as_worker(book, p, ListedSource(facts.duration)).failure, QString());
    const QStringList pieces = file_names(tmp.filePath(QStringLiteral("split_output")));
    ASSERT_EQ(pieces.size(), 3);
    for (const QString &piece : pieces)
        EXPECT_NEAR(decoded_seconds(tmp.filePath(QStringLiteral("split_output/") + piece)), 4.0 / 3.0, 0.1);
}

} // namespace

