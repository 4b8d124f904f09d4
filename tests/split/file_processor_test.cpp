#include "support/printers.h"
#include "support/conditions.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "jobs/typed_settings.h"
#include "platform/paths.h"
#include "platform/tool_registry.h"
#include "split/file_processor.h"
#include "split/split_plan.h"
#include "split/trim_batch.h"
#include "split/source_names.h"
#include "common/number_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace mirdavel;
using namespace mirdavel::split;
using test_support::EventRecorder;
using test_support::FakeTools;

namespace {

enum class Mode { Fast, Normal, Precise };

// Fields not set here keep the defaults of ParamSnapshot, and several tests lean on them: two
// equal parts, pieces of 10 s, and a random range of 5 to 15 s.
jobs::ParamSnapshot params_for(Mode mode, SplitMethod method)
{
    jobs::ParamSnapshot p;
    p.split_method = method;
    p.fast_mode_var = mode == Mode::Fast ? 1 : 0;
    p.precise_mode_var = mode == Mode::Precise ? 1 : 0;
    return p;
}

// A file job as the engine builds it: the parameters as typed, the reports
// as events counted against `progress`.
struct TestJob {
    // `read_params` is called whenever the job asks for its settings, so a test can change them
    // while a file is being cut. The recorder, the progress and the stop flag are passed by
    // reference or address and must outlive this object.
    TestJob(std::function<jobs::ParamSnapshot()> read_params, EventRecorder &events,
            jobs::JobProgress &progress, const std::atomic<bool> *stop)
        : reporter(events.channel, &progress),
          job(jobs::file_job([read_params] { return jobs::job_settings(read_params()); }, &reporter,
                             StopToken(stop), tools::real_runner()))
    {
    }
    // Lets a TestJob be passed where a FileJob is expected. The reference is good for as long as
    // the TestJob lives.
    operator const FileJob &() const { return job; }

    // Must stay declared before `job`: members are initialised in this order, and `job` is built
    // with the address of this reporter.
    jobs::ChannelReporter reporter;
    FileJob job;
};

// Holds copies of the file's result and of what was reported, so a test can look at them after the
// recorder and the progress counter of `run` are gone.
struct Outcome {
    QString out_dir;
    FileOutcome::Status status = FileOutcome::Status::Done;
    std::int64_t pieces = 0;
    std::int64_t planned = 0;
    QStringList logs;
    std::vector<double> progress;
    std::int64_t total = 0;
};

// Cuts one file with fixed parameters. A null `stop` means the run is never asked to stop. An
// exception from process_single_file passes through, so a failing file yields no Outcome and tests
// catch the error instead.
Outcome run(const QString &path, const jobs::ParamSnapshot &params,
            std::optional<double> duration = std::nullopt, std::int64_t total = 1,
            const std::atomic<bool> *stop = nullptr)
{
    EventRecorder events;
    jobs::JobProgress progress;
    progress.set_total(total);
    std::atomic<bool> no_stop = false;
    const TestJob job([params] { return params; }, events, progress, stop ? stop : &no_stop);
    Outcome outcome;
    const FileOutcome result = process_single_file(path, duration, job);
    outcome.out_dir = result.out_dir;
    outcome.status = result.status;
    outcome.pieces = result.pieces;
    outcome.planned = result.planned;
    outcome.logs = events.logs();
    outcome.progress = events.progress();
    // Read after the run, because a file that plans more pieces than the total given can raise it,
    // as ProgressValuesAndTotals checks with 5 becoming 12.
    outcome.total = progress.total_tasks();
    return outcome;
}

// The real media by name. Talk.MP3 lasts 12.042449 s, Long.mp3 30.040816 s,
// Clip.mp4 12 s with a keyframe every second.
void make_source(const QString &path)
{
    // The name alone decides what is made, and the comparison is case-sensitive: anything but
    // Clip.mp4 and Long.mp3 becomes 12 s of audio.
    const QString name = QFileInfo(path).fileName();
    if (name == QStringLiteral("Clip.mp4"))
        test_support::make_video(path, 12.0);
    else
        test_support::make_audio(path, name == QStringLiteral("Long.mp3") ? 30.0 : 12.0);
}

// Real media, made once for the suite.
class RealFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Shared by the tests of a suite and deleted in TearDownTestSuite. Tests work on copies,
        // so these files stay unchanged.
        media = new QTemporaryDir;
        for (const char *name : {"Talk.MP3", "Long.mp3", "Clip.mp4"})
            make_source(media->filePath(QString::fromUtf8(name)));
    }
    static void TearDownTestSuite() { delete media; }

    // A fresh copy in this test's folder, so each test sees only its output.
    QString copy(const char *name, const QString &as = {}) const
    {
        // QFile::copy does not overwrite, so a second call with the same name returns the path of
        // the copy already there. LogLinesOfEachMode relies on this when it cuts Talk.MP3 twice.
        const QString target = tmp.filePath(as.isEmpty() ? QString::fromUtf8(name) : as);
        QFile::copy(media->filePath(QString::fromUtf8(name)), target);
        return target;
    }
    QString out(const QString &name = {}) const
    {
        return tmp.filePath(QStringLiteral("split_output")) + (name.isEmpty() ? QString() : QLatin1Char('/') + name);
    }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// One row of the table below. `names` and `lengths` run in parallel: the piece at index i must
// bear names[i] and last lengths[i] seconds, give or take `tolerance`.
struct PieceCase {
    const char *name;
    const char *source;
    Mode mode;
    SplitMethod method;
    // When false, the remainder after the last full piece is dropped: 12.04 s in pieces of 5 s
    // gives two files, not three.
    bool keep_last;
    std::vector<const char *> names;
    std::vector<double> lengths;
    double tolerance;
};

// Makes GoogleTest show the case name in its messages in place of a dump of the struct's bytes.
void PrintTo(const PieceCase &c, std::ostream *os) { *os << c.name; }

// Each case makes only the source it cuts: under ctest every case runs in a
// process of its own.
class EveryModeAndMethod : public ::testing::TestWithParam<PieceCase> {
protected:
    QTemporaryDir tmp;
};

TEST_P(EveryModeAndMethod, CutsTheExpectedPieces)
{
    const PieceCase &c = GetParam();
    const QString source = tmp.filePath(QString::fromUtf8(c.source));
    make_source(source);
    jobs::ParamSnapshot p = params_for(c.mode, c.method);
    // Both entries are filled in for every case and the split method picks the one it needs.
    // Random cases use neither and run with the default range.
    p.parts_entry = QStringLiteral("3");
    p.seconds_entry = QStringLiteral("5");
    p.keep_last = c.keep_last ? 1 : 0;
    const Outcome outcome = run(source, p);
    const QString folder = tmp.filePath(QStringLiteral("split_output"));
    EXPECT_EQ(outcome.out_dir, folder);
    QStringList expected;
    for (const char *name : c.names)
        expected << QString::fromUtf8(name);
    // ASSERT rather than EXPECT: the loop below indexes the lengths by piece, which makes sense
    // only when the names match one to one.
    ASSERT_EQ(test_support::file_names(folder), expected);
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(test_support::media_duration(folder + QLatin1Char('/') + expected[i]),
                    c.lengths[static_cast<std::size_t>(i)], c.tolerance)
            << "piece " << i + 1;
    }
    // Precise mode encodes again, so the codecs of a video piece are fixed whatever the source
    // held.
    if (c.mode == Mode::Precise && source.endsWith(QStringLiteral(".mp4"))) {
        EXPECT_EQ(test_support::stream_codecs(folder + QStringLiteral("/Clip_part1.mp4")),
                  (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));
    }
}

// Stream copy cuts at packets (26 ms for mp3) or keyframes; re-encoding cuts
// within an audio frame, and its last piece ends where the decoded sound
// ends (12 s and 30 s: the mp3 container counts the encoder's padding too).
constexpr double TALK_THIRD = 12.042449 / 3;
// Two pieces of 4.01415 s leave 12 - 8.0283 = 3.9717 s of sound. That is 0.042 s less than a third
// by the container's length, more than the 0.025 s tolerance allows, so this piece needs its own
// value.
constexpr double TALK_PRECISE_REST = 12.0 - 2 * 4.014150;

// The random lengths are constants, so the plan for a given source must come out the same in every
// run. Long.mp3 shows how they add up: 13.556152 + 9.928289 + 6.425142 = 29.909583 s, which leaves
// 0.131233 s of the container's 30.040816 s when copied, but 0.090417 s of the 30 s of sound when
// encoded again. Copied video gets a tolerance of 1.05 s, because a cut can move by the one second
// between keyframes.
INSTANTIATE_TEST_SUITE_P(
    Table, EveryModeAndMethod,
    ::testing::Values(
        PieceCase{"talk_fast_equal_parts", "Talk.MP3", Mode::Fast, SplitMethod::EqualParts, true,
                  {"Talk_part00001.mp3", "Talk_part00002.mp3", "Talk_part00003.mp3"},
                  {TALK_THIRD, TALK_THIRD, TALK_THIRD}, 0.06},
        PieceCase{"talk_normal_equal_parts", "Talk.MP3", Mode::Normal, SplitMethod::EqualParts, true,
                  {"Talk_part1.mp3", "Talk_part2.mp3", "Talk_part3.mp3"}, {TALK_THIRD, TALK_THIRD, TALK_THIRD},
                  0.06},
        PieceCase{"talk_precise_equal_parts", "Talk.MP3", Mode::Precise, SplitMethod::EqualParts, true,
                  {"Talk_part1.m4a", "Talk_part2.m4a", "Talk_part3.m4a"},
                  {TALK_THIRD, TALK_THIRD, TALK_PRECISE_REST}, 0.025},
        PieceCase{"talk_fast_fixed_seconds", "Talk.MP3", Mode::Fast, SplitMethod::FixedSeconds, true,
                  {"Talk_part00001.mp3", "Talk_part00002.mp3", "Talk_part00003.mp3"}, {5, 5, 2.042}, 0.06},
        PieceCase{"talk_normal_fixed_seconds_without_the_rest", "Talk.MP3", Mode::Normal,
                  SplitMethod::FixedSeconds, false, {"Talk_part1.mp3", "Talk_part2.mp3"}, {5, 5}, 0.06},
        PieceCase{"talk_precise_fixed_seconds", "Talk.MP3", Mode::Precise, SplitMethod::FixedSeconds, true,
                  {"Talk_part1.m4a", "Talk_part2.m4a", "Talk_part3.m4a"}, {5, 5, 2.0}, 0.025},
        PieceCase{"long_fast_random_seconds", "Long.mp3", Mode::Fast, SplitMethod::RandomSeconds, true,
                  {"Long_part00001.mp3", "Long_part00002.mp3", "Long_part00003.mp3", "Long_part00004.mp3"},
                  {13.556152, 9.928289, 6.425142, 0.131233}, 0.06},
        PieceCase{"long_normal_random_seconds_without_the_rest", "Long.mp3", Mode::Normal,
                  SplitMethod::RandomSeconds, false, {"Long_part1.mp3", "Long_part2.mp3", "Long_part3.mp3"},
                  {13.556152, 9.928289, 6.425142}, 0.06},
        PieceCase{"long_precise_random_seconds", "Long.mp3", Mode::Precise, SplitMethod::RandomSeconds, true,
                  {"Long_part1.m4a", "Long_part2.m4a", "Long_part3.m4a", "Long_part4.m4a"},
                  {13.556152, 9.928289, 6.425142, 30.0 - 29.909583}, 0.025},
        PieceCase{"clip_fast_equal_parts", "Clip.mp4", Mode::Fast, SplitMethod::EqualParts, true,
                  {"Clip_part00001.mp4", "Clip_part00002.mp4", "Clip_part00003.mp4"}, {4, 4, 4}, 1.05},
        PieceCase{"clip_normal_fixed_seconds", "Clip.mp4", Mode::Normal, SplitMethod::FixedSeconds, true,
                  {"Clip_part1.mp4", "Clip_part2.mp4", "Clip_part3.mp4"}, {5, 5, 2}, 1.05},
        PieceCase{"clip_precise_random_seconds", "Clip.mp4", Mode::Precise, SplitMethod::RandomSeconds, true,
                  {"Clip_part1.mp4"}, {12.0}, 0.05}),
    [](const auto &info) { return std::string(info.param.name); });

// Head and tail are taken off before the parts are counted: 30.040816 - 5 - 5.040816 leaves 20 s,
// so two parts of 10 s each.
TEST_F(RealFiles, HeadAndTailTrimTheWindow)
{
    const QString source = copy("Long.mp3");
    jobs::ParamSnapshot p = params_for(Mode::Precise, SplitMethod::EqualParts);
    p.trim_head_entry = QStringLiteral("5");
    p.trim_tail_entry = QStringLiteral("5.040816");
    run(source, p);
    EXPECT_EQ(test_support::file_names(out()), (QStringList{QStringLiteral("Long_part1.m4a"), QStringLiteral("Long_part2.m4a")}));
    EXPECT_NEAR(test_support::media_duration(out(QStringLiteral("Long_part1.m4a"))), 10.0, 0.025);

    // Fast mode counts its boundaries from the trim start.
    p = params_for(Mode::Fast, SplitMethod::EqualParts);
    // With 10 s off the head, 20.04 s remain and half of that is 10.02 s. Boundaries counted from
    // the start of the file would give a different first piece.
    p.trim_head_entry = QStringLiteral("10");
    // A separate output folder keeps this set apart from the precise one; split_output is made
    // inside the folder that was typed.
    p.out_entry = tmp.filePath(QStringLiteral("fast"));
    run(source, p);
    const QString fast = tmp.filePath(QStringLiteral("fast/split_output"));
    EXPECT_EQ(test_support::file_names(fast).size(), 2);
    EXPECT_NEAR(test_support::media_duration(fast + QStringLiteral("/Long_part00001.mp3")), 10.02, 0.06);
}

// The lists are compared whole where possible, so an extra or missing line fails the test just as
// a changed one does. The groups write to folders a, b and c.
TEST_F(RealFiles, LogLinesOfEachMode)
{
    const QString clip = copy("Clip.mp4");
    const QString video_notice = QStringLiteral(
        "[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。");
    jobs::ParamSnapshot p = params_for(Mode::Fast, SplitMethod::FixedSeconds);
    p.out_entry = tmp.filePath(QStringLiteral("a"));
    EXPECT_EQ(run(clip, p).logs, (QStringList{video_notice, QStringLiteral("[极速] 固定秒数切割，segment_time=10.0s")}));

    p.split_method = SplitMethod::RandomSeconds;
    // Three boundaries make the four pieces of the table above. The interval ends at EOF because
    // no tail is trimmed.
    const QStringList random_lines = {
        QStringLiteral("[极速] 随机切割，范围=5.0-15.0s，边界数=3"),
        QStringLiteral("[分批执行] 批次 1/1，区间=0.000–EOF，边界数=3，start_number=1")};
    EXPECT_EQ(run(copy("Long.mp3"), p).logs, random_lines);

    p.split_method = SplitMethod::EqualParts;
    // The folder already holds Clip pieces from the first run, and replacing an earlier set can
    // add a line of its own, so just the first two lines are compared.
    EXPECT_EQ(run(clip, p).logs.mid(0, 2), (QStringList{video_notice, QStringLiteral("[极速] 均等份切割，parts=2")}));

    p = params_for(Mode::Precise, SplitMethod::EqualParts);
    p.out_entry = tmp.filePath(QStringLiteral("b"));
    p.parts_entry = QStringLiteral("1");
    EXPECT_EQ(run(copy("Talk.MP3"), p).logs,
              QStringList{QStringLiteral("[精确模式] 已启用重编码切割：切点更准确但速度更慢；输出将为 mp4（视频）/m4a（音频）。")});

    // An empty window: the skip line, no cut and no progress step.
    p = params_for(Mode::Fast, SplitMethod::EqualParts);
    // 20 s off the head of a 12 s file leaves no window to cut.
    p.trim_head_entry = QStringLiteral("20");
    p.out_entry = tmp.filePath(QStringLiteral("c"));
    const Outcome skipped = run(copy("Talk.MP3"), p);
    EXPECT_EQ(skipped.logs, QStringList{QStringLiteral("[跳过] Talk.MP3 无有效时长")});
    EXPECT_TRUE(skipped.progress.empty());
    EXPECT_TRUE(test_support::file_names(tmp.filePath(QStringLiteral("c/split_output"))).isEmpty());
}

TEST_F(RealFiles, HostileNamesSurviveEveryMode)
{
    // With _part00001.mp3 added the name has 214 bytes. A temporary prefix of the form used in
    // ARerunReplacesTheEarlierSetAsAWhole adds 23, making 237, still under the 255 bytes that
    // common Linux file systems allow.
    const QString long_name = QString(200, QLatin1Char('n')) + QStringLiteral(".mp3");
    // Spaces and quotes would break a command line put together as text, a leading dash looks like
    // an option, and %d looks like the number field of an output pattern.
    const QStringList names = {QStringLiteral("a b 'q' \"d\".mp3"), QStringLiteral("-lead.mp3"),
                               QStringLiteral("50% off %d.mp3"), QStringLiteral("中文.mp3"), long_name};
    for (const QString &name : names) {
        const QString source = copy("Talk.MP3", name);
        const QString base = name.left(name.size() - 4);
        // Each run replaces the set of the run before: its names are checked
        // before the next.
        run(source, params_for(Mode::Fast, SplitMethod::EqualParts));
        // Both pieces are checked because a pattern damaged by the name could still give one
        // plausible file.
        EXPECT_TRUE(QFileInfo::exists(out(base + QStringLiteral("_part00001.mp3")))) << qPrintable(name);
        EXPECT_TRUE(QFileInfo::exists(out(base + QStringLiteral("_part00002.mp3")))) << qPrintable(name);
        run(source, params_for(Mode::Normal, SplitMethod::EqualParts));
        EXPECT_TRUE(QFileInfo::exists(out(base + QStringLiteral("_part2.mp3")))) << qPrintable(name);
    }
    // Placeholders of Qt's own in a name are kept as they are, in every mode.
    const std::vector<std::pair<Mode, QStringList>> modes = {
        {Mode::Fast, {QStringLiteral("_part00001.mp3"), QStringLiteral("_part00002.mp3")}},
        {Mode::Normal, {QStringLiteral("_part1.mp3"), QStringLiteral("_part2.mp3")}},
        {Mode::Precise, {QStringLiteral("_part1.m4a"), QStringLiteral("_part2.m4a")}},
    };
    // QString::arg would take %1, and the %2 of %2CA, for places to fill in. A name joined to its
    // suffix through a chain of arg calls could lose these characters.
    for (const QString &base : {QStringLiteral("a%1b"), QStringLiteral("Q%2CA")}) {
        const QString source = copy("Talk.MP3", base + QStringLiteral(".mp3"));
        for (const auto &[mode, suffixes] : modes) {
            // The three modes share one stem and folder, so each run's names are checked before
            // the next mode replaces them.
            run(source, params_for(mode, SplitMethod::EqualParts));
            for (const QString &suffix : suffixes)
                EXPECT_TRUE(QFileInfo::exists(out(base + suffix))) << qPrintable(base + suffix);
        }
    }
    // "-x" typed as the output folder is a folder, never an option.
    const QString cwd = QDir::currentPath();
    // The current directory belongs to the whole process. It is changed so that the relative
    // folder lands inside the temporary one, and put back before the checks.
    QDir::setCurrent(tmp.path());
    jobs::ParamSnapshot p = params_for(Mode::Normal, SplitMethod::EqualParts);
    p.out_entry = QStringLiteral("-x");
    const Outcome outcome = run(copy("Talk.MP3", QStringLiteral("t.mp3")), p);
    QDir::setCurrent(cwd);
    // The relative entry is reported as a full path, resolved against the directory that was
    // current during the run.
    EXPECT_EQ(outcome.out_dir, tmp.filePath(QStringLiteral("-x/split_output")));
    EXPECT_EQ(test_support::file_names(outcome.out_dir).size(), 2);
}

// An embedded cover shows up as a video stream in the file. The pieces must still be treated as
// audio: named .m4a, with a single AAC stream and no picture.
TEST_F(RealFiles, PreciseModeKeepsCoverArtSongsAudio)
{
    const QString song = tmp.filePath(QStringLiteral("Song.mp3"));
    test_support::make_cover_art_mp3(copy("Talk.MP3", QStringLiteral("plain.mp3")),
                                     tmp.filePath(QStringLiteral("cover.jpg")), song);
    jobs::ParamSnapshot p = params_for(Mode::Precise, SplitMethod::EqualParts);
    p.out_entry = tmp.filePath(QStringLiteral("song"));
    run(song, p);
    const QString out_dir = tmp.filePath(QStringLiteral("song/split_output"));
    EXPECT_EQ(test_support::file_names(out_dir), (QStringList{QStringLiteral("Song_part1.m4a"), QStringLiteral("Song_part2.m4a")}));
    EXPECT_EQ(test_support::stream_codecs(out_dir + QStringLiteral("/Song_part1.m4a")), QStringList{QStringLiteral("audio:aac")});
}

// The source ends in .FLAC. Normal mode copies the stream, so the format stays the same and just
// the case of the extension changes.
TEST_F(RealFiles, NormalModeKeepsTheExtensionInLowerCase)
{
    test_support::make_audio(tmp.filePath(QStringLiteral("Song.FLAC")), 3.0);
    run(tmp.filePath(QStringLiteral("Song.FLAC")), params_for(Mode::Normal, SplitMethod::EqualParts));
    EXPECT_EQ(test_support::file_names(out()), (QStringList{QStringLiteral("Song_part1.flac"), QStringLiteral("Song_part2.flac")}));
}

// The runs of cutting alone: fast mode's re-tag run comes after them, and
// has its own tests.
jobs::ParamSnapshot untagged_params(Mode mode, SplitMethod method)
{
    jobs::ParamSnapshot p = params_for(mode, method);
    p.piece_tags_var = 0;
    return p;
}

// Exact behaviour with a fake ffmpeg and ffprobe.
class FakeFiles : public ::testing::Test {
protected:
    FakeTools fake;
    QTemporaryDir tmp;
    // Built from `tmp`, which must therefore be declared first. These tests do not create a file
    // at this path; what is known of its media comes from the fake tools or from the duration
    // passed in.
    QString source = tmp.filePath(QStringLiteral("Talk.mp3"));

    // The first element of a recorded call is the tool's path and the rest are its arguments. The
    // order of the calls is kept, so an index into the result is the order in which that tool was
    // run.
    QList<QStringList> calls_of(const QString &tool) const
    {
        QList<QStringList> found;
        for (const QStringList &call : fake.calls()) {
            if (call.first() == tool)
                found << call;
        }
        return found;
    }
    // Gives empty text when the option is absent, when it comes last, and when its argument is
    // itself empty. The result alone does not tell these apart.
    static QString arg_after(const QStringList &call, const char *option)
    {
        const qsizetype at = call.indexOf(QString::fromLatin1(option));
        return at < 0 ? QString() : call.value(at + 1);
    }
};

TEST_F(FakeFiles, FastFixedSecondsNeedsNoProbe)
{
    jobs::ParamSnapshot p = untagged_params(Mode::Fast, SplitMethod::FixedSeconds);
    run(source, p);
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_TRUE(calls_of(fake.ffprobe()).isEmpty());
    EXPECT_FALSE(fake.calls().first().contains(QStringLiteral("-to")));
    EXPECT_EQ(fake.calls().first().last(), tmp.filePath(QStringLiteral("split_output/Talk_part%05d.mp3")));

    // A known duration bounds the window without a probe. (The fake's one
    // piece of 1 s falls far short of that window, which fails the file.)
    fake.clear_calls();
    p.trim_head_entry = QStringLiteral("5");
    EXPECT_THROW(run(source, p, 100.0), Error);
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_EQ(arg_after(fake.calls().first(), "-ss"), QStringLiteral("5.000"));
    EXPECT_EQ(arg_after(fake.calls().first(), "-to"), QStringLiteral("100.000"));

    // A tail needs the duration: now it is probed.
    fake.clear_calls();
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"60"}})");
    p.trim_tail_entry = QStringLiteral("10");
    EXPECT_THROW(run(source, p), Error);
    EXPECT_EQ(calls_of(fake.ffprobe()).size(), 1);
    EXPECT_EQ(arg_after(calls_of(fake.ffmpeg()).first(), "-to"), QStringLiteral("50.000"));
}

TEST_F(FakeFiles, PercentInTheBaseNameIsEscapedForTheMuxer)
{
    const QString odd = tmp.filePath(QStringLiteral("100%.mp3"));
    run(odd, untagged_params(Mode::Fast, SplitMethod::FixedSeconds));
    EXPECT_EQ(fake.calls().first().last(), tmp.filePath(QStringLiteral("split_output/100%%_part%05d.mp3")));
}

TEST_F(FakeFiles, ProgressValuesAndTotals)
{
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"30"}})");
    // Fast mode, three files of two equal parts, a job total of 6.
    EventRecorder events;
    jobs::JobProgress progress;
    progress.set_total(6);
    std::atomic<bool> stop = false;
    const jobs::ParamSnapshot fast = untagged_params(Mode::Fast, SplitMethod::EqualParts);
    const TestJob job([fast] { return fast; }, events, progress, &stop);
    for (int i = 0; i < 3; ++i)
        process_single_file(source, 30.0, job);
    EXPECT_EQ(events.progress(), (std::vector<double>{16.666666666666664, 33.33333333333333, 50.0}));

    // Normal mode, a total of 5 and a first file of 12 pieces.
    jobs::ParamSnapshot normal = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    normal.parts_entry = QStringLiteral("12");
    const Outcome outcome = run(source, normal, 30.0, 5);
    EXPECT_EQ(outcome.total, 12);
    ASSERT_EQ(outcome.progress.size(), 12u);
    EXPECT_EQ(outcome.progress.front(), 8.333333333333332);
    EXPECT_EQ(outcome.progress.back(), 100.0);

    // More steps than the total: the value stays at 100.
    EventRecorder more;
    jobs::JobProgress small;
    small.set_total(2);
    const jobs::ParamSnapshot two = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    const TestJob twice([two] { return two; }, more, small, &stop);
    process_single_file(source, 30.0, twice);
    process_single_file(source, 30.0, twice);
    EXPECT_EQ(more.progress(), (std::vector<double>{50.0, 100.0, 100.0, 100.0}));
}

TEST_F(FakeFiles, EmptyPlansAreSkippedAndSaySo)
{
    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::FixedSeconds);
    p.keep_last = 0;
    Outcome outcome = run(source, p, 4.0); // shorter than one 10 s piece
    EXPECT_TRUE(fake.calls().isEmpty());
    EXPECT_TRUE(outcome.progress.empty());
    EXPECT_EQ(outcome.status, FileOutcome::Status::Skipped);
    EXPECT_EQ(outcome.logs, QStringList{QStringLiteral("[跳过] Talk.mp3 不足一个完整片段（未保留最后不足时长的片段）")});
    EXPECT_EQ(outcome.out_dir, tmp.filePath(QStringLiteral("split_output")));
    EXPECT_TRUE(QFileInfo(outcome.out_dir).isDir());

    // A head and tail that leave nothing: the same line in every mode.
    for (const Mode mode : {Mode::Fast, Mode::Normal, Mode::Precise}) {
        p = untagged_params(mode, SplitMethod::EqualParts);
        p.trim_head_entry = QStringLiteral("3");
        p.trim_tail_entry = QStringLiteral("2");
        outcome = run(source, p, 4.0);
        EXPECT_EQ(outcome.status, FileOutcome::Status::Skipped) << int(mode);
        EXPECT_EQ(outcome.logs.last(), QStringLiteral("[跳过] Talk.mp3 无有效时长")) << int(mode);
        EXPECT_EQ(outcome.pieces, 0);
    }
    EXPECT_TRUE(fake.calls().isEmpty());
}

TEST_F(FakeFiles, PreciseExtensionFollowsTheStreamProbe)
{
    const struct {
        const char *streams;
        const char *exit;
        const char *name;
    } cases[] = {
        {R"({"streams":[{"codec_type":"audio"}]})", "0", "Talk_part1.m4a"},
        {R"({"streams":[{"codec_type":"video"},{"codec_type":"audio"}]})", "0", "Talk_part1.mp4"},
        {"", "1", "Talk_part1.mp4"}, // the probe fails: treated as video
    };
    for (const auto &c : cases) {
        fake.clear_calls();
        fake.answer("FFPROBE", "STDOUT", c.streams);
        fake.answer("FFPROBE", "EXIT", c.exit);
        jobs::ParamSnapshot p = untagged_params(Mode::Precise, SplitMethod::EqualParts);
        p.parts_entry = QStringLiteral("1");
        run(source, p, 10.0);
        const QList<QStringList> cuts = calls_of(fake.ffmpeg());
        ASSERT_EQ(cuts.size(), 1);
        EXPECT_EQ(cuts.first().last(), tmp.filePath(QStringLiteral("split_output/") + QString::fromLatin1(c.name)));
    }
}

TEST_F(FakeFiles, EncoderSettingsAreReadBeforeEachPiece)
{
    fake.answer("FFPROBE", "STDOUT", R"({"streams":[{"codec_type":"video"}]})");
    jobs::ParamSnapshot p = untagged_params(Mode::Precise, SplitMethod::EqualParts);
    p.encode_preset_var = QStringLiteral(" slow ");
    p.encode_crf_entry = QStringLiteral("18.7");
    p.audio_bitrate_entry = QStringLiteral("   ");
    int reads = 0;
    EventRecorder events;
    jobs::JobProgress progress;
    std::atomic<bool> stop = false;
    const TestJob job(
        [&] {
            ++reads;
            jobs::ParamSnapshot now = p;
            now.encode_crf_entry = QString::number(17 + reads);
            return now;
        },
        events, progress, &stop);
    process_single_file(source, 10.0, job);
    const QList<QStringList> cuts = calls_of(fake.ffmpeg());
    ASSERT_EQ(cuts.size(), 2);
    EXPECT_EQ(arg_after(cuts[0], "-preset"), QStringLiteral("slow"));
    EXPECT_EQ(arg_after(cuts[0], "-crf"), QStringLiteral("19"));
    EXPECT_EQ(arg_after(cuts[1], "-crf"), QStringLiteral("20"));
    EXPECT_EQ(arg_after(cuts[0], "-b:a"), QString()); // spaces only: the empty text
    EXPECT_EQ(reads, 3);

    p.encode_crf_entry = QStringLiteral("inf");
    EXPECT_THROW(run(source, p, 10.0), mirdavel::Error);
}

TEST_F(FakeFiles, StopDuringARunLetsItEndAndStartsNoMore)
{
    const QString release = tmp.filePath(QStringLiteral("release"));
    const QString started = tmp.filePath(QStringLiteral("started"));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("5");
    std::atomic<bool> stop = false;
    // Five pieces for two threads share two runs, of three and two pieces.
    EventRecorder events;
    jobs::JobProgress progress;
    progress.set_total(5);
    TestJob job([p] { return p; }, events, progress, &stop);
    job.job.threads = 2;
    FileOutcome outcome;
    std::thread worker([&] { outcome = process_single_file(source, 50.0, job); });
    // The first run is held until the stop is set; then it ends, and its
    // pieces are written.
    EventRecorder wait;
    ASSERT_TRUE(wait.wait_until([&] { return QFile::exists(started); }));
    stop = true;
    QFile(release).open(QIODevice::WriteOnly);
    worker.join();
    ASSERT_EQ(fake.calls().size(), 1);
    EXPECT_EQ(fake.calls().first().count(QStringLiteral("-i")), 3);
    EXPECT_EQ(events.progress().size(), 3u);
    EXPECT_EQ(outcome.status, FileOutcome::Status::Stopped);
    EXPECT_EQ(outcome.pieces, 3);
    EXPECT_EQ(outcome.planned, 5);
    EXPECT_EQ(outcome.written, (QStringList{QStringLiteral("Talk_part1.mp3"), QStringLiteral("Talk_part2.mp3"),
                                            QStringLiteral("Talk_part3.mp3")}));
    EXPECT_EQ(outcome.out_dir, tmp.filePath(QStringLiteral("split_output")));
}

TEST_F(FakeFiles, RunEndedByAStopAtOnceCountsAsStopped)
{
    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    EventRecorder events;
    jobs::JobProgress progress;
    std::atomic<bool> stop = true;
    std::atomic<bool> at_once = true;
    jobs::ChannelReporter reporter(events.channel, &progress);
    const FileJob job = jobs::file_job([settings = jobs::job_settings(p)] { return settings; }, &reporter, StopToken(&stop, &at_once),
                                       tools::real_runner());
    // The stop at once ends the first run: the file stopped, it did not fail.
    stop = false;
    const test_support::EndedCut ended = test_support::cut_ended_at_once(
        fake, tmp.path(), [&] { return process_single_file(source, 10.0, job); });
    EXPECT_EQ(ended.failure, QString());
    EXPECT_EQ(ended.outcome.status, FileOutcome::Status::Stopped);
    EXPECT_EQ(ended.outcome.pieces, 0);
    EXPECT_EQ(ended.outcome.planned, 2);

    // A run that fails of itself fails the file, stop at once or not.
    fake.answer("FFMPEG", "EXIT", "1");
    EXPECT_THROW(process_single_file(source, 10.0, job), mirdavel::Error);
    at_once = false;
    EXPECT_THROW(process_single_file(source, 10.0, job), mirdavel::Error);
}

TEST_F(FakeFiles, ASetHeldByAnotherWriterFailsTheFileAtOnce)
{
    const QString out_dir = tmp.filePath(QStringLiteral("split_output"));
    QDir().mkpath(out_dir);
    QLockFile other(platform::native_join(out_dir, outputs::set_lock_name(QStringLiteral("Talk"))));
    ASSERT_TRUE(other.tryLock(0));
    try {
        run(source, untagged_params(Mode::Normal, SplitMethod::EqualParts), 10.0);
        FAIL() << "no failure";
    } catch (const mirdavel::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("另一个任务正在写入“Talk”的片段（%1），本文件未处理").arg(out_dir));
    }
    EXPECT_TRUE(fake.calls().isEmpty());

    // Released, the set is ours; and it is released again when the file ends.
    other.unlock();
    EXPECT_EQ(run(source, untagged_params(Mode::Normal, SplitMethod::EqualParts), 10.0).status,
              FileOutcome::Status::Done);
    EXPECT_FALSE(QFileInfo::exists(platform::native_join(out_dir, outputs::set_lock_name(QStringLiteral("Talk")))));

    // A writer of another source, its record beside its lock, has taken
    // that stem: this file's set takes the next free one.
    QFile record(out_dir + QStringLiteral("/.Talk.mirdavel-set"));
    ASSERT_TRUE(record.open(QIODevice::WriteOnly));
    record.write(R"({"source": "/elsewhere/Talk.mp3"})");
    record.close();
    ASSERT_TRUE(other.tryLock(0));
    const int before = static_cast<int>(fake.calls().size());
    EXPECT_EQ(run(source, untagged_params(Mode::Normal, SplitMethod::EqualParts), 10.0).status,
              FileOutcome::Status::Done);
    ASSERT_GT(fake.calls().size(), before);
    EXPECT_EQ(fake.calls().last().last(), out_dir + QStringLiteral("/Talk (2)_part2.mp3"));
}

// A segment run that ends well is checked against the muxer's own list:
// a list of no pieces, or of a piece without length, fails the file and
// names nothing as written. (The real ffmpeg fails before it writes such
// a list; damaged media can make it end well with one.)
TEST_F(FakeFiles, ASegmentRunListingNoPieceOrAnEmptyOneFailsItsFile)
{
    const struct {
        const char *key;
        const char *value;
        QString failure;
    } cases[] = {
        {"SEGMENT_PIECES", "0", QStringLiteral("分段切割没有写出任何片段")},
        {"EMPTY_PIECES_OF", "Talk_part", QStringLiteral("片段“Talk_part00001.mp3”没有写入任何音频或视频内容")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.key);
        fake.answer("FFMPEG", c.key, c.value);
        try {
            run(source, untagged_params(Mode::Fast, SplitMethod::FixedSeconds));
            ADD_FAILURE() << "no failure";
        } catch (const mirdavel::Error &e) {
            EXPECT_EQ(e.message(), c.failure);
        }
        EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))).filter(QStringLiteral("_part")),
                  QStringList());
        qunsetenv((QByteArray("FAKE_FFMPEG_") + c.key).constData());
    }
}

// A shared run of cuts keeps its pieces only when ffmpeg's statistics show
// packets in each; statistics of none, in every output, are no rate to
// weigh them by: each piece is cut again in a run of its own.
TEST_F(FakeFiles, PiecesOfASharedRunWithoutPacketsAreCutAgainAlone)
{
    fake.answer("FFMPEG", "MUXED_PACKETS", "0");
    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("3");
    EXPECT_EQ(run(source, p, 9.0).status, FileOutcome::Status::Done);
    const QList<QStringList> cuts = calls_of(fake.ffmpeg());
    const auto outputs = [this](const QStringList &call) {
        return call.filter(tmp.filePath(QStringLiteral("split_output/Talk_part"))).size();
    };
    ASSERT_EQ(cuts.size(), 4);
    EXPECT_EQ(outputs(cuts[0]), 3);
    for (qsizetype k = 1; k < cuts.size(); ++k)
        EXPECT_EQ(outputs(cuts[k]), 1) << k;
}

// ffmpeg's closing time is that of the output that got furthest: far
// short of the longest piece, every piece is short, whatever their packets
// say of each other. They are cut again alone, where each fails by its own.
TEST_F(FakeFiles, PiecesOfASharedRunThatEndedFarShortAreCutAgainAlone)
{
    fake.answer("FFMPEG", "WRITTEN_US", "1000000");
    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("3");
    try {
        run(source, p, 9.0);
        ADD_FAILURE() << "no failure";
    } catch (const mirdavel::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("片段“Talk_part1.mp3”只写入 1.000 秒，应有约 3.000 秒（源文件的内容可能不完整）"));
    }
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))).filter(QStringLiteral("_part")),
              QStringList());
}

// A segment list names only the run's own files: an entry naming anything
// else (no muxer writes one, but a list is read as it stands) is passed
// over, and the file it names stays where it is.
TEST_F(FakeFiles, AListedFileThatIsNotTheRunsOwnIsLeftAlone)
{
    const QString notes = test_support::touch_file(tmp.filePath(QStringLiteral("split_output/notes.txt")));
    fake.answer("FFMPEG", "LIST_ALSO", "notes.txt");
    const Outcome outcome = run(source, untagged_params(Mode::Fast, SplitMethod::FixedSeconds));
    EXPECT_EQ(outcome.pieces, 1);
    EXPECT_TRUE(QFileInfo::exists(notes));
    EXPECT_EQ(test_support::file_names(tmp.filePath(QStringLiteral("split_output"))),
              (QStringList{QStringLiteral("Talk_part00001.mp3"), QStringLiteral("notes.txt")}));
}

TEST_F(FakeFiles, FailuresRiseWithTheirMessage)
{
    fake.answer("FFPROBE", "EXIT", "1");
    fake.answer("FFPROBE", "STDERR", "Invalid data found when processing input");
    try {
        run(source, untagged_params(Mode::Normal, SplitMethod::EqualParts));
        FAIL() << "no failure";
    } catch (const mirdavel::Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("ffprobe 执行失败（退出码 1）：Invalid data found when processing input"));
    }
    // The output folder exists even though the file failed.
    EXPECT_TRUE(QFileInfo(tmp.filePath(QStringLiteral("split_output"))).isDir());

    jobs::ParamSnapshot p = untagged_params(Mode::Normal, SplitMethod::EqualParts);
    p.parts_entry = QStringLiteral("2.5");
    EXPECT_THROW(run(source, p, 10.0), mirdavel::Error);
}

} // namespace

// Outputs that are whole or absent, true, and the only set of their stem.
namespace whole_outputs {

using test_support::decoded_seconds;
using test_support::file_names;
using test_support::media_duration;
using test_support::temporary_files;

// The ways in which the program writes files. Trim is not a split mode: it goes through
// trim_single_file and writes one file to trim_output.
enum class Writer { Fast, Normal, Precise, Trim };

// Runs one file as a worker would; the failure's message, or empty.
QString run_file(const QString &source, Writer kind, jobs::ParamSnapshot p, const ListedSource &listed = {},
                 QStringList *logs = nullptr)
{
    // `p` is a copy, so the flags set here do not reach the caller, who can use one snapshot for
    // several writers. For Normal and Trim both flags are 0.
    p.fast_mode_var = kind == Writer::Fast ? 1 : 0;
    p.precise_mode_var = kind == Writer::Precise ? 1 : 0;
    EventRecorder events;
    jobs::JobProgress progress;
    std::atomic<bool> no_stop = false;
    const TestJob job([p] { return p; }, events, progress, &no_stop);
    QString failure;
    try {
        if (kind == Writer::Trim) {
            // The batch makes its folder before its files start.
            const QString folder = QFileInfo(source).absolutePath() + QStringLiteral("/trim_output");
            QDir().mkpath(folder);
            trim_single_file(source, source_name(source).base, folder, job);
        } else {
            process_single_file(source, listed, job);
        }
    } catch (const std::exception &e) {
        // Any std::exception becomes text, so tests can compare with an empty string for success
        // and look inside the message otherwise.
        failure = error_message(e);
    }
    // Copied after the catch, so the caller gets the log of a failed run too.
    if (logs)
        *logs = events.logs();
    return failure;
}

// Every file the program left in a folder, hidden ones too.
QStringList everything_in(const QString &dir)
{
    // Hidden brings in names that start with a dot, such as temporary files, locks and set
    // records. System is needed for FIFOs and broken links, which QDir otherwise leaves out on
    // Unix.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Takes over the media and helpers of RealFiles. GoogleTest runs the suite setup again for this
// class, so it gets a media folder of its own.
class WholeOutputs : public RealFiles {};

TEST_F(WholeOutputs, AWriteFailureLeavesNothingUnderAFinalName)
{
    // A file size limit stands in for a full disk: ffmpeg 5.1 reports the
    // failed trailer but ends with status 0, its piece cut short.
    const std::vector<std::pair<Writer, const char *>> runs = {
        {Writer::Fast, "split_output"}, {Writer::Normal, "split_output"},
        {Writer::Precise, "split_output"}, {Writer::Trim, "trim_output"}};
    // Copied before the limit is set, because the limit binds the writes of this process as well
    // as those of the tools it starts.
    const QString source = copy("Long.mp3");
    // By default SIGXFSZ kills a process that writes past the limit. Ignored, it lets the write
    // fail with an error as on a full disk, and child processes inherit the ignored state along
    // with the limit.
    const auto ignored = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Just the soft limit is lowered to 32 KiB. The hard limit stays as it was, so the old value
    // can be restored without special rights.
    small.rlim_cur = 32 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    for (const auto &[kind, folder] : runs) {
        jobs::ParamSnapshot p;
        p.trim_head_entry = QStringLiteral("1");
        const QString failure = run_file(source, kind, p);
        EXPECT_FALSE(failure.isEmpty()) << static_cast<int>(kind);
        // Hidden files count too: a temporary piece left behind would fail the check as much as a
        // short one under its final name.
        EXPECT_EQ(everything_in(tmp.filePath(QString::fromLatin1(folder))), QStringList())
            << static_cast<int>(kind) << " " << qPrintable(failure);
    }
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Both the limit and the signal handling are process-wide and would affect later tests if they
    // were left in place.
    std::signal(SIGXFSZ, ignored);
}

// Writing through the link would overwrite a file of the user's, and opening the FIFO to write
// would wait for a reader that never comes. A piece must therefore take over the name itself and
// not open what is there.
TEST_F(WholeOutputs, ALinkOrAFifoAtAPieceNameIsReplacedNeverWrittenThrough)
{
    const QString source = copy("Talk.MP3");
    const QString precious = tmp.filePath(QStringLiteral("precious.txt"));
    // In place of pieces of the source's own earlier set, which a rerun
    // replaces.
    const auto plant = [&](const QStringList &names) {
        QFile file(precious);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("precious");
        file.close();
        // The real pieces have to go first, since neither a link nor a FIFO can be made under a
        // name in use.
        ASSERT_TRUE(QFile::remove(out(names[0])) && QFile::remove(out(names[1])));
        ASSERT_TRUE(QFile::link(precious, out(names[0])));
        ASSERT_EQ(::mkfifo(QFile::encodeName(out(names[1])).constData(), 0600), 0);
    };
    const std::vector<std::pair<Writer, QStringList>> runs = {
        {Writer::Normal, {QStringLiteral("Talk_part1.mp3"), QStringLiteral("Talk_part2.mp3")}},
        {Writer::Fast, {QStringLiteral("Talk_part00001.mp3"), QStringLiteral("Talk_part00002.mp3")}},
    };
    for (const auto &[kind, names] : runs) {
        // This first run makes the set belong to the source; without it the planted names would be
        // somebody else's files.
        ASSERT_EQ(run_file(source, kind, {}), QString());
        plant(names);
        EXPECT_EQ(run_file(source, kind, {}), QString());
        EXPECT_EQ(test_support::file_bytes(precious), "precious");
        for (const QString &name : names) {
            const QFileInfo piece(out(name));
            // isFile follows links, so a link to a regular file would pass on its own; isSymLink
            // rules that out.
            EXPECT_TRUE(piece.isFile() && !piece.isSymLink()) << qPrintable(name);
            // Talk.MP3 holds 12 s of sound and the default is two parts, so about 6 s each.
            EXPECT_NEAR(decoded_seconds(out(name)), 6.0, 0.2) << qPrintable(name);
        }
    }
}

TEST_F(WholeOutputs, RunsThatWriteNoMediaFailAndLeaveNothing)
{
    // A bad encoder option.
    jobs::ParamSnapshot bad_rate;
    // Precise mode passes the audio bitrate to the encoder, so a value it cannot read makes the
    // run fail.
    bad_rate.audio_bitrate_entry = QStringLiteral("bogus");
    EXPECT_FALSE(run_file(copy("Talk.MP3"), Writer::Precise, bad_rate).isEmpty());
    EXPECT_EQ(everything_in(out()), QStringList());

    // A file whose header claims twice the data it holds.
    const QString whole = tmp.filePath(QStringLiteral("whole.mkv"));
    test_support::make_video(whole, 12.0);
    QFile in(whole);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    QFile cut(tmp.filePath(QStringLiteral("Cut.mkv")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Half the bytes hold roughly the first 6 of the 12 s the header still claims. Two parts are
    // planned at 6 s each, so the second has next to nothing to read.
    cut.write(in.read(in.size() / 2));
    cut.close();
    for (const Writer kind : {Writer::Normal, Writer::Precise}) {
        const QString failure = run_file(cut.fileName(), kind, {});
        // The text stops at the dot because the two modes write different extensions.
        EXPECT_TRUE(failure.startsWith(QStringLiteral("片段“Cut_part2.")) && failure.contains(QStringLiteral("写入")))
            << qPrintable(failure);
        EXPECT_EQ(temporary_files(out()), QStringList());
        // A first piece that was kept must be a real one with more than 4 s that decode. The loop
        // also passes when nothing was kept.
        for (const QString &name : file_names(out()))
            EXPECT_GT(decoded_seconds(out(name)), 4.0) << qPrintable(name);
    }
}

TEST_F(WholeOutputs, ASourceChangedSinceItWasListedIsProbedAgain)
{
    const QString source = copy("Long.mp3", QStringLiteral("Show.mp3"));
    // Takes the duration together with the file's stamp, as a job does when it lists its sources.
    // The stamp is what later shows that the duration is out of date.
    const ListedSource listed(media_duration(source), file_stamp(source));
    QFile::remove(source);
    // A file of 12 s now bears the name of one of 30 s. Planned on the old 30.04 s, the four parts
    // would last 7.51 s and the third would start at 15.02 s, past the end. Probed again, they
    // last 3 s each.
    QFile::copy(media->filePath(QStringLiteral("Talk.MP3")), source);
    jobs::ParamSnapshot p;
    p.parts_entry = QStringLiteral("4");
    EXPECT_EQ(run_file(source, Writer::Normal, p, listed), QString());
    const QStringList names = file_names(out());
    ASSERT_EQ(names.size(), 4);
    for (const QString &name : names)
        EXPECT_NEAR(decoded_seconds(out(name)), 3.0, 0.2) << qPrintable(name);
}

TEST_F(WholeOutputs, ALastPieceShorterThanAFrameIsNotWritten)
{
    const QString source = copy("Long.mp3");
    jobs::ParamSnapshot p;
    p.split_method = SplitMethod::FixedSeconds;
    // Two pieces and 10 ms, less than one 26 ms MP3 frame, left over.
    p.seconds_entry = fixed_text((media_duration(source) - 0.01) / 2.0, 6);
    QStringList logs;
    EXPECT_EQ(run_file(source, Writer::Normal, p, {}, &logs), QString());
    EXPECT_EQ(file_names(out()), (QStringList{QStringLiteral("Long_part1.mp3"), QStringLiteral("Long_part2.mp3")}));
    EXPECT_TRUE(logs.contains(QStringLiteral("[跳过] Long.mp3: 最后一段只有 0.010 秒，不足一帧（0.051 秒），未写出")))
        << qPrintable(logs.join(QLatin1Char('\n')));
}

// A copied FLAC header would still state the length of the whole source. Here 1 s off the head
// leaves 5 s, so split pieces last about 1.67 s and the trimmed file 5 s.
TEST_F(WholeOutputs, FlacPiecesCarryTheirOwnLength)
{
    const QString source = tmp.filePath(QStringLiteral("Song.flac"));
    test_support::make_audio(source, 6.0);
    jobs::ParamSnapshot p;
    p.parts_entry = QStringLiteral("3");
    p.trim_head_entry = QStringLiteral("1");
    for (const Writer kind : {Writer::Fast, Writer::Normal, Writer::Trim})
        EXPECT_EQ(run_file(source, kind, p), QString());
    QStringList pieces;
    for (const QString &name : file_names(out()))
        pieces << out(name);
    pieces << tmp.filePath(QStringLiteral("trim_output/Song_trim.flac"));
    ASSERT_EQ(pieces.size(), 4); // the normal-mode set replaced the fast one
    for (const QString &piece : pieces) {
        // The header's length (what players show) is what the piece holds.
        EXPECT_NEAR(media_duration(piece), decoded_seconds(piece), 0.01) << qPrintable(piece);
        // The bound lies between the longest right answer, 5 s, and the source's 6 s, so a length
        // carried over from the source fails.
        EXPECT_LT(media_duration(piece), 5.5) << qPrintable(piece);
    }
}

// A camera's or an editor's MOV holds its timecode in a track of one
// sample that spans the file; copied, that sample pulled every piece's start
// back to the source's start. The pieces keep a timecode track of their own.
TEST_F(WholeOutputs, TimecodedMovPiecesCarryTheirOwnLength)
{
    // The .mov name matters, as that container holds the timecode as a track. The 9 s video starts
    // at the timecode passed below.
    const QString source = tmp.filePath(QStringLiteral("Take.mov"));
    test_support::make_video(source, 9.0, 25, QStringLiteral("01:00:00:00"));
    jobs::ParamSnapshot p;
    p.parts_entry = QStringLiteral("3");
    p.trim_head_entry = QStringLiteral("1");
    for (const Writer kind : {Writer::Fast, Writer::Normal, Writer::Trim}) {
        SCOPED_TRACE(static_cast<int>(kind));
        // Clears the set of the writer before, so the listing below holds the pieces of one
        // writer.
        QDir(out()).removeRecursively();
        ASSERT_EQ(run_file(source, kind, p), QString());
        QStringList pieces;
        for (const QString &name : file_names(out()))
            pieces << out(name);
        // Trim writes one file, and not to split_output, so the list is replaced by that path.
        if (kind == Writer::Trim)
            pieces = {tmp.filePath(QStringLiteral("trim_output/Take_trim.mov"))};
        ASSERT_FALSE(pieces.isEmpty());
        // The 8 s after the head in three; a copy may begin at the keyframe
        // before its start (one a second).
        const double longest = kind == Writer::Trim ? 8.0 : 8.0 / 3 + 1.0;
        // With 8/3 + 1 = 3.67 s allowed for a split piece and 8 s for a trimmed file, a piece that
        // reaches back to the start of the source is too long and fails.
        for (const QString &piece : pieces) {
            EXPECT_LT(media_duration(piece), longest + 0.1) << qPrintable(piece);
            // Three streams: video, audio and the timecode, which must not be dropped to get the
            // length right.
            EXPECT_EQ(test_support::stream_codecs(piece).size(), 3) << qPrintable(piece);
        }
    }
}

// A rerun may remove only what belongs to its own stem, whatever mode wrote it. Files that merely
// look alike are planted first and must still be there at the end, while the replaced pieces go to
// the trash and are not deleted.
TEST_F(WholeOutputs, ARerunReplacesTheEarlierSetAsAWhole)
{
    // A trash folder that does not exist yet must still be a trash.
    const QByteArray data_home = qgetenv("XDG_DATA_HOME");
    // The desktop trash lies under XDG_DATA_HOME, so the test's files go to a folder of its own
    // and the user's trash is left alone.
    qputenv("XDG_DATA_HOME", QFile::encodeName(tmp.filePath(QStringLiteral("data/home"))));
    const QString trash = tmp.filePath(QStringLiteral("data/home/Trash/files"));
    const QString source = copy("Long.mp3");
    // Names that belong to other sources or to nobody stay.
    const QStringList others = {QStringLiteral("Long_part3_part1.mp3"), QStringLiteral("Longer_part1.mp3"),
                                QStringLiteral("Long_part1.txt"), QStringLiteral("Long_partx.mp3")};
    // Long_part3_part1.mp3 is a piece of a source called Long_part3, Longer is another stem, and
    // the last two have an extension or a number that no piece of Long would have.
    for (const QString &name : others)
        test_support::touch_file(out(name));
    // A temporary file of a run that died, and one of another stem.
    test_support::touch_file(out(QStringLiteral(".mirdavel-abcdefghijkl.Long_part1.mp3")));
    test_support::touch_file(out(QStringLiteral(".mirdavel-abcdefghijkl.Longer_part1.mp3")));

    jobs::ParamSnapshot p;
    p.parts_entry = QStringLiteral("4");
    EXPECT_EQ(run_file(source, Writer::Normal, p), QString());
    // The dead run's file for the stem Long is swept away, while the one for Longer stays, since
    // another job could own it.
    EXPECT_EQ(temporary_files(out()), QStringList{QStringLiteral(".mirdavel-abcdefghijkl.Longer_part1.mp3")});
    p.parts_entry = QStringLiteral("2");
    QStringList logs;
    EXPECT_EQ(run_file(source, Writer::Normal, p, {}, &logs), QString());
    // The pieces it replaced went to the trash too, before the new ones
    // took their names.
    const QString line = QStringLiteral("[提示] 已将上次留下的 4 个“Long”旧片段移到回收站（%1）")
                             .arg(QDir::toNativeSeparators(out()));
    EXPECT_TRUE(logs.contains(line)) << qPrintable(logs.join(QLatin1Char('\n')));
    // Two of the old names are used again by the new set, yet all four old pieces are in the
    // trash, so none was overwritten in place.
    EXPECT_EQ(file_names(trash), (QStringList{QStringLiteral("Long_part1.mp3"), QStringLiteral("Long_part2.mp3"),
                                              QStringLiteral("Long_part3.mp3"), QStringLiteral("Long_part4.mp3")}));

    // Another mode's numbering and extension go too.
    EXPECT_EQ(run_file(source, Writer::Precise, p), QString());
    // Precise writes _part1.m4a and fast _part00001.mp3. Each run has to recognise the other
    // numbering and extension as an earlier set of the same source.
    EXPECT_EQ(run_file(source, Writer::Fast, p), QString());
    QStringList expected = others;
    expected << QStringLiteral("Long_part00001.mp3") << QStringLiteral("Long_part00002.mp3");
    // Sorted to match the order in which the folder listing is returned.
    expected.sort();
    EXPECT_EQ(file_names(out()), expected);
    // Four pieces from the first normal run, two from the second and two from the precise run. The
    // fast set is still in place.
    EXPECT_EQ(file_names(trash).size(), 4 + 2 + 2);
    // The environment is shared by the whole process, so later tests must not find it pointing
    // into this test's temporary folder.
    qputenv("XDG_DATA_HOME", data_home);
}

} // namespace whole_outputs
