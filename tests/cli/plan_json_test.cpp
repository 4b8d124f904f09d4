#include "support/chapter_media.h"
#include "support/media.h"

#include "common/number_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct CliRun {
    int exit_code = -1;
    // One entry per line that is not empty; in a plan run that is one plan per source file.
    QStringList out;
    QString err;
};

// Runs the program in the given folder and waits without a time limit. A crash gives exit code -1.
CliRun run_cli(const QString &dir, const QStringList &args)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(CLI_PATH), args);
    // End of file on standard input, so the child cannot sit waiting for input while the test
    // waits for the child.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    CliRun run;
    run.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Dropping empty parts keeps the final newline from counting as one more plan.
    run.out = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Each line of standard output, read as a JSON object.
std::vector<QJsonObject> plan_lines(const CliRun &run)
{
    // A line that does not parse is reported and still adds an empty object, so the number of
    // results equals the number of lines and later size checks keep their meaning.
    std::vector<QJsonObject> lines;
    for (const QString &line : run.out) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << qPrintable(line);
        EXPECT_TRUE(document.isObject()) << qPrintable(line);
        lines.push_back(document.object());
    }
    return lines;
}

// Every field of the form, of the type it promises.
void expect_form(const QJsonObject &plan)
{
    EXPECT_EQ(plan.value(QStringLiteral("version")).toInt(), 1);
    EXPECT_TRUE(plan.value(QStringLiteral("source")).isString());
    EXPECT_TRUE(plan.value(QStringLiteral("stem")).isString());
    EXPECT_TRUE(plan.value(QStringLiteral("duration")).isDouble() || plan.value(QStringLiteral("duration")).isNull());
    EXPECT_TRUE(plan.value(QStringLiteral("method")).isString());
    EXPECT_TRUE(plan.value(QStringLiteral("mode")).isString());
    EXPECT_TRUE(plan.value(QStringLiteral("window")).isObject());
    for (const char *list : {"pieces", "snapped", "chapters"})
        EXPECT_TRUE(plan.value(QLatin1StringView(list)).isArray()) << list;
    EXPECT_TRUE(plan.value(QStringLiteral("replaces")).isArray());
    for (const char *maybe : {"keyframe_starts", "skipped", "error"})
        EXPECT_TRUE(plan.contains(QLatin1StringView(maybe))) << maybe;
}

// Times are seconds in the source, not in the trimmed window: with a head trim of 3 s the first
// third of a 17 s window ends at 8.667. The name is that of the file inside split_output.
struct PlannedPiece {
    double start = 0.0;
    double end = 0.0;
    QString name;
};

// Keeps the order of the plan. A missing field turns into 0 or an empty name instead of stopping
// the test, and shows up in the comparisons that follow.
std::vector<PlannedPiece> pieces_of(const QJsonObject &plan)
{
    std::vector<PlannedPiece> pieces;
    for (const QJsonValue &value : plan.value(QStringLiteral("pieces")).toArray()) {
        const QJsonObject piece = value.toObject();
        pieces.push_back({piece.value(QStringLiteral("start")).toDouble(), piece.value(QStringLiteral("end")).toDouble(),
                          piece.value(QStringLiteral("name")).toString()});
    }
    return pieces;
}

// Null or anything else that is not an array gives an empty list, so a plan without keyframe
// starts fails the comparison in the caller.
std::vector<double> numbers(const QJsonValue &value)
{
    std::vector<double> list;
    for (const QJsonValue &item : value.toArray())
        list.push_back(item.toDouble());
    return list;
}

QStringList pieces_written(const QString &out)
{
    QStringList names = test_support::file_names(QDir(out).filePath(QStringLiteral("split_output")));
    // Tables are left out, so that only the pieces themselves are counted and compared with the
    // plan.
    names.removeIf([](const QString &name) { return name.endsWith(QStringLiteral(".csv")); });
    return names;
}

// Seconds, just above the 46 ms by which a copied piece may miss its planned length.
constexpr double COPY = 0.047;

// One row of the table below: the source's file name, how to make it, and the options that both
// the plan and the job get. The name also becomes part of the test's name.
struct PlanCase {
    const char *name;
    const char *source;
    std::function<void(const QString &)> make;
    QStringList options;
    // How far a piece written may differ in length from its plan: a copy
    // cuts between packets (the WAV demuxer's last some 46 ms).
    double tolerance;
};

// GoogleTest finds this by the argument's type and prints the case's name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const PlanCase &c, std::ostream *os)
{
    *os << c.name;
}

// Each case gets a fresh temporary folder, so no output of another case can be mistaken for its
// own.
class PlanEqualsTheJob : public ::testing::TestWithParam<PlanCase> {
protected:
    QTemporaryDir tmp;
};

// The plan a script reads is what the job with the same options then
// writes: the same pieces under the same names, each as long as planned;
// and planning writes nothing.
TEST_P(PlanEqualsTheJob, PiecesAndNames)
{
    const PlanCase &c = GetParam();
    const QString source = tmp.filePath(QLatin1StringView(c.source));
    c.make(source);
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QStringList options = c.options + QStringList{QStringLiteral("--out"), out, source};

    const CliRun planned = run_cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + options);
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    EXPECT_FALSE(QFileInfo::exists(out)) << "planning made the output folder";
    const std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u) << qPrintable(planned.out.join(u'\n'));
    const QJsonObject &plan = lines[0];
    expect_form(plan);
    EXPECT_EQ(plan.value(QStringLiteral("source")).toString(), source);
    EXPECT_EQ(plan.value(QStringLiteral("stem")).toString(), QFileInfo(source).completeBaseName());
    EXPECT_NEAR(plan.value(QStringLiteral("duration")).toDouble(), test_support::media_duration(source), 0.001);
    const std::vector<PlannedPiece> pieces = pieces_of(plan);
    ASSERT_FALSE(pieces.empty());
    // The log went aside, to standard error.
    EXPECT_TRUE(planned.err.contains(QStringLiteral("处理完成"))) << qPrintable(planned.err);

    const CliRun job = run_cli(tmp.path(), options);
    ASSERT_EQ(job.exit_code, 0) << qPrintable(job.out.join(u'\n'));
    QStringList names;
    for (const PlannedPiece &piece : pieces)
        names << piece.name;
    names.sort();
    const QStringList written = pieces_written(out);
    ASSERT_EQ(written, names);
    for (const PlannedPiece &piece : pieces) {
        const double length = test_support::media_duration(QDir(out).filePath(QStringLiteral("split_output/") + piece.name));
        EXPECT_NEAR(length, piece.end - piece.start, c.tolerance) << qPrintable(piece.name);
    }

    // Planned again, the set replaces the pieces just written.
    const CliRun again = run_cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + options);
    ASSERT_EQ(again.exit_code, 0) << qPrintable(again.err);
    QStringList replaces;
    for (const QJsonValue &file : plan_lines(again).at(0).value(QStringLiteral("replaces")).toArray())
        replaces << file.toString();
    replaces.removeIf([](const QString &name) { return name.endsWith(QStringLiteral(".csv")); });
    replaces.sort();
    EXPECT_EQ(replaces, written);
    EXPECT_TRUE(plan.value(QStringLiteral("replaces")).toArray().isEmpty());
}

// Splits at single spaces, with no quoting: an option value cannot contain a space, and two spaces
// in a row would yield an empty argument.
QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '));
}

void audio(const QString &path, double seconds)
{
    test_support::make_audio(path, seconds);
}

// An album of three tracks, its sheet beside it.
void album(const QString &path)
{
    test_support::make_audio(path, 9.0);
    QFile sheet(QFileInfo(path).path() + QStringLiteral("/Album.cue"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("FILE \"Album.wav\" WAVE\n"
                "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:03:00\n"
                "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:06:00\n");
}

// Video whose second chapter ends before the keyframe after its start, so
// fast mode's second piece begins in the third chapter.
void short_chapter_video(const QString &path)
{
    test_support::make_chaptered(path, 9.0,
                                 {{0.0, 2.5, QStringLiteral("One")}, {2.5, 2.8, QStringLiteral("Two")},
                                  {2.8, 9.0, QStringLiteral("Three")}});
}

// A copy of video ends a frame or two after its last keyframe-bound cut,
// and the MP4 muxer counts the B-frames' delay in.
constexpr double VIDEO_COPY = 0.1;

INSTANTIATE_TEST_SUITE_P(
    Methods, PlanEqualsTheJob,
    ::testing::Values(
        PlanCase{"EqualNormal", "Talk.wav", [](const QString &p) { audio(p, 9.0); },
                 words("--mode normal --method equal --parts 3"), COPY},
        PlanCase{"FixedNormalWithHeadAndTail", "Talk.wav", [](const QString &p) { audio(p, 11.0); },
                 words("--mode normal --method fixed --seconds 4 --head 0.5 --tail 0.5"), COPY},
        PlanCase{"RandomPrecise", "Talk.wav", [](const QString &p) { audio(p, 16.0); },
                 words("--mode precise --method random --min 3 --max 6"), 0.05},
        PlanCase{"FixedFast", "Talk.wav", [](const QString &p) { audio(p, 10.0); },
                 words("--mode fast --method fixed --seconds 3"), COPY},
        // 9 s of 16-bit mono WAV under 256K: four pieces by its rate.
        PlanCase{"SizeNormal", "Talk.wav", [](const QString &p) { audio(p, 9.0); },
                 words("--mode normal --max-size 256K"), COPY},
        PlanCase{"Chapters", "Book.m4b",
                 [](const QString &p) { test_support::make_chaptered(p, 9.0, test_support::sample_chapters()); },
                 words("--mode normal --method chapters"), 0.05},
        // The segment muxer ends an AAC piece a few packets past its cut.
        PlanCase{"ChaptersFast", "Book.m4b",
                 [](const QString &p) { test_support::make_chaptered(p, 9.0, test_support::sample_chapters()); },
                 words("--mode fast --method chapters"), 0.1},
        // A pattern's times are the plan's, not where the muxer's list
        // says an MP3 packet began.
        PlanCase{"PatternTimesFast", "Talk.mp3", [](const QString &p) { audio(p, 37.0); },
                 words("--mode fast --method equal --parts 3 --name-pattern {n:02}-{start_s}"), 0.05},
        PlanCase{"PatternTimesFastVideo", "Clip.mkv", [](const QString &p) { test_support::make_video(p, 21.0); },
                 words("--mode fast --method equal --parts 3 --name-pattern {n:02}-{start_s}"), VIDEO_COPY},
        PlanCase{"RandomFast", "Talk.mp3", [](const QString &p) { audio(p, 16.0); },
                 words("--mode fast --method random --min 3 --max 6"), 0.05},
        PlanCase{"SizeFast", "Talk.wav", [](const QString &p) { audio(p, 9.0); },
                 words("--mode fast --max-size 256K"), COPY},
        PlanCase{"EqualFast", "Talk.mp3", [](const QString &p) { audio(p, 12.0); },
                 words("--mode fast --method equal --parts 3"), 0.05},
        PlanCase{"FixedPrecise", "Talk.wav", [](const QString &p) { audio(p, 9.0); },
                 words("--mode precise --method fixed --seconds 4"), 0.05},
        PlanCase{"RandomNormal", "Talk.wav", [](const QString &p) { audio(p, 16.0); },
                 words("--mode normal --method random --min 3 --max 6"), COPY},
        PlanCase{"SizePrecise", "Talk.wav", [](const QString &p) { audio(p, 9.0); },
                 words("--mode precise --max-size 256K"), 0.05},
        PlanCase{"ChaptersPrecise", "Book.m4b",
                 [](const QString &p) { test_support::make_chaptered(p, 9.0, test_support::sample_chapters()); },
                 words("--mode precise --method chapters"), 0.05},
        PlanCase{"CuePrecise", "Album.wav", album, words("--mode precise --method cue"), 0.05},
        PlanCase{"CueNormal", "Album.wav", album, words("--mode normal --method cue"), COPY},
        PlanCase{"CueFast", "Album.wav", album, words("--mode fast --method cue"), COPY},
        PlanCase{"EqualPreciseVideo", "Clip.mp4", [](const QString &p) { test_support::make_video(p, 6.0); },
                 words("--mode precise --method equal --parts 2"), 0.05},
        PlanCase{"FixedNormalVideo", "Clip.mp4", [](const QString &p) { test_support::make_video(p, 9.0); },
                 words("--mode normal --method fixed --seconds 4 --head 1 --tail 1"), VIDEO_COPY},
        // One keyframe in 10 s: the segment muxer cannot cut, and writes one piece.
        PlanCase{"EqualFastVideoOneKeyframe", "Clip.mp4", [](const QString &p) { test_support::make_video(p, 10.0, 250); },
                 words("--mode fast --method equal --parts 2"), VIDEO_COPY},
        // Keyframes every 4 s: the copy begins at the one before the head,
        // and nothing is written past the tail.
        PlanCase{"FixedFastVideoHeadAndTail", "Clip.mp4", [](const QString &p) { test_support::make_video(p, 30.0, 100); },
                 words("--mode fast --method fixed --seconds 4 --head 1.5 --tail 2"), VIDEO_COPY},
        PlanCase{"FixedFastVideoHead", "Clip.mp4", [](const QString &p) { test_support::make_video(p, 29.0, 100); },
                 words("--mode fast --method fixed --seconds 4 --head 1.5"), VIDEO_COPY},
        PlanCase{"ChaptersFastVideo", "Clip.mp4", short_chapter_video, words("--mode fast --method chapters"),
                 VIDEO_COPY}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

// For tests that need more than a row of the table: each builds its own source in a fresh folder.
class PlanJson : public ::testing::Test {
protected:
    QTemporaryDir tmp;
};

TEST_F(PlanJson, ChaptersCarryTheirTitles)
{
    const QString book = tmp.filePath(QStringLiteral("Book.m4b"));
    test_support::make_chaptered(book, 9.0, test_support::sample_chapters());
    const CliRun planned = run_cli(tmp.path(), {QStringLiteral("--plan-json"), QStringLiteral("--mode"), QStringLiteral("normal"),
                                             QStringLiteral("--method"), QStringLiteral("chapters"), book});
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    const std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonArray chapters = lines[0].value(QStringLiteral("chapters")).toArray();
    // Guards the fixed indexes in the loop below.
    ASSERT_EQ(chapters.size(), 3);
    const QStringList titles{QStringLiteral("One_Two_ 中文"), QStringLiteral("章节 2"), QStringLiteral("Chapter Three")};
    // In seconds; the file is 9 s long, so the last chapter runs from 5.5 s to its end.
    const double starts[] = {0.0, 3.0, 5.5};
    for (qsizetype i = 0; i < 3; ++i) {
        const QJsonObject chapter = chapters[i].toObject();
        EXPECT_EQ(chapter.value(QStringLiteral("title")).toString(), titles[i]);
        EXPECT_NEAR(chapter.value(QStringLiteral("start")).toDouble(), starts[i], 0.001);
    }
    EXPECT_EQ(lines[0].value(QStringLiteral("method")).toString(), QStringLiteral("chapters"));
}

// Pieces under a size: the plan is the first cut's, by the source's rate,
// and a dry run says that it cannot weigh the pieces it does not write.
TEST_F(PlanJson, SizeMethodPlansItsFirstCut)
{
    const QString talk = tmp.filePath(QStringLiteral("Talk.wav"));
    audio(talk, 9.0);
    const CliRun planned = run_cli(tmp.path(), {QStringLiteral("--plan-json"), QStringLiteral("--max-size"),
                                                QStringLiteral("256K"), talk});
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    const std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].value(QStringLiteral("method")).toString(), QStringLiteral("size"));
    EXPECT_EQ(pieces_of(lines[0]).size(), 4u);
    const CliRun dry = run_cli(tmp.path(), {QStringLiteral("--dry-run"), QStringLiteral("--max-size"),
                                            QStringLiteral("256K"), talk});
    ASSERT_EQ(dry.exit_code, 0) << qPrintable(dry.err);
    EXPECT_TRUE(dry.out.contains(QStringLiteral(
        "[按大小] Talk.wav：上限 256K，第 1 轮切成 4 份（按码率估算；试运行不写出文件，无法检查片段大小）")))
        << qPrintable(dry.out.join(u'\n'));
    // Fast mode: the one run of that cut, which decodes the WAV file and
    // parts it at the cut's points.
    EXPECT_EQ(dry.out.filter(QStringLiteral("asegment=timestamps=")).size(), 1) << qPrintable(dry.out.join(u'\n'));
}

// The moves of "切点对齐静音" come from the same scan a job runs, and the
// job's pieces then end where the plan says.
TEST_F(PlanJson, SnappedMovesAreThoseTheJobCuts)
{
    // Tone, then silences at 7.5–8.7 s and 21–22.2 s; nothing near 30 s.
    const QString talk = tmp.filePath(QStringLiteral("Talk.wav"));
    // Lengths of tone and silence in turn, 35 s in all: 7.5 + 1.2 = 8.7, + 12.3 = 21, + 1.2 =
    // 22.2, + 12.8 = 35.
    test_support::make_audio_with_silences(talk, {7.5, 1.2, 12.3, 1.2, 12.8});
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QStringList options{QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--method"),
                              QStringLiteral("fixed"), QStringLiteral("--seconds"), QStringLiteral("10"),
                              QStringLiteral("--snap-silence"), QStringLiteral("2.5"), QStringLiteral("--out"), out, talk};
    const CliRun planned = run_cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + options);
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    const std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u);
    const QJsonArray moves = lines[0].value(QStringLiteral("snapped")).toArray();
    // Pieces of 10 s put cuts at 10, 20 and 30 s. Only the first two have a silence within the 2.5
    // s allowed, so only they are listed as moves.
    ASSERT_EQ(moves.size(), 2);
    EXPECT_EQ(moves[0].toObject().value(QStringLiteral("planned")).toDouble(), 10.0);
    // The cut goes to the middle of the silence: (7.5 + 8.7) / 2 = 8.1, which is 1.9 s from 10.
    // The second goes to (21 + 22.2) / 2 = 21.6, which is 1.6 s from 20.
    EXPECT_NEAR(moves[0].toObject().value(QStringLiteral("snapped")).toDouble(), 8.1, 0.05);
    EXPECT_EQ(moves[1].toObject().value(QStringLiteral("planned")).toDouble(), 20.0);
    EXPECT_NEAR(moves[1].toObject().value(QStringLiteral("snapped")).toDouble(), 21.6, 0.05);
    const std::vector<PlannedPiece> pieces = pieces_of(lines[0]);
    ASSERT_EQ(pieces.size(), 4u);
    // Compared exactly, because the moved cut and the edge of the piece have to be the same number
    // in the plan, not two near ones.
    EXPECT_EQ(pieces[0].end, moves[0].toObject().value(QStringLiteral("snapped")).toDouble());
    EXPECT_EQ(pieces[2].start, moves[1].toObject().value(QStringLiteral("snapped")).toDouble());
    // No silence near 30 s: that cut stays.
    EXPECT_EQ(pieces[2].end, 30.0);
    // The job's log names the same moves.
    EXPECT_TRUE(planned.err.contains(QStringLiteral("[对齐静音] Talk.wav：检测到 2 段静音，3 个切点中 2 个移到了静音处：10.000→")
                                     + mirdavel::fixed_text(pieces[0].end, 3)))
        << qPrintable(planned.err);

    const CliRun job = run_cli(tmp.path(), options);
    ASSERT_EQ(job.exit_code, 0) << qPrintable(job.out.join(u'\n'));
    ASSERT_EQ(pieces_written(out).size(), 4);
    for (const PlannedPiece &piece : pieces) {
        EXPECT_NEAR(test_support::media_duration(QDir(out).filePath(QStringLiteral("split_output/") + piece.name)),
                    piece.end - piece.start, COPY)
            << qPrintable(piece.name);
    }
}

// Fast mode on video: the segment muxer begins each piece at a keyframe,
// and the plan's pieces are those it writes. Keyframes every 2 s; a head
// trim of 3 s makes the copy begin at the keyframe at 2 s, and the muxer
// counts its cut times (5.667 s and 11.333 s into the window) from there.
TEST_F(PlanJson, FastModeVideoStartsAtKeyframes)
{
    const QString clip = tmp.filePath(QStringLiteral("Clip.mp4"));
    test_support::make_video(clip, 20.0, 50);
    const QString out = tmp.filePath(QStringLiteral("out"));
    const QStringList options{QStringLiteral("--mode"), QStringLiteral("fast"), QStringLiteral("--method"),
                              QStringLiteral("equal"), QStringLiteral("--parts"), QStringLiteral("3"),
                              QStringLiteral("--head"), QStringLiteral("3"), QStringLiteral("--out"), out, clip};
    const CliRun planned = run_cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + options);
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    const std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u);
    const std::vector<PlannedPiece> pieces = pieces_of(lines[0]);
    ASSERT_EQ(pieces.size(), 3u);
    const std::vector<double> starts = numbers(lines[0].value(QStringLiteral("keyframe_starts")));
    EXPECT_EQ(starts, (std::vector<double>{2.0, 8.0, 14.0}));
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(pieces[i].start, starts[i]);
        EXPECT_EQ(pieces[i].end, i + 1 < 3 ? starts[i + 1] : 20.0);
    }

    const CliRun job = run_cli(tmp.path(), options);
    ASSERT_EQ(job.exit_code, 0) << qPrintable(job.out.join(u'\n'));
    ASSERT_EQ(pieces_written(out).size(), 3);
    // Each piece runs from its keyframe to the next piece's (the last to
    // the end of the window).
    for (std::size_t i = 0; i < 3; ++i) {
        const double end = i + 1 < starts.size() ? starts[i + 1] : 20.0;
        const QString piece = QDir(out).filePath(QStringLiteral("split_output/") + pieces[i].name);
        EXPECT_NEAR(test_support::video_frames(piece) / 25.0, end - starts[i], 0.041) << qPrintable(pieces[i].name);
    }
}

// A file with nothing to cut is skipped with the line the job logs, a
// file that cannot be planned carries the job's message, and the lines
// keep the list's order.
TEST_F(PlanJson, SkippedAndFailedFilesSayWhy)
{
    const QString a = tmp.filePath(QStringLiteral("a_short.wav"));
    test_support::make_audio(a, 3.0);
    const QString b = tmp.filePath(QStringLiteral("b_plain.wav"));
    test_support::make_audio(b, 3.0);
    // A source of 3 s holds no full piece of 5 s, and --no-keep-last drops the short rest, so
    // nothing remains to cut.
    const QStringList options{QStringLiteral("--mode"), QStringLiteral("normal"), QStringLiteral("--method"),
                              QStringLiteral("fixed"), QStringLiteral("--seconds"), QStringLiteral("5"),
                              QStringLiteral("--no-keep-last"), a};
    const CliRun planned = run_cli(tmp.path(), QStringList{QStringLiteral("--plan-json")} + options);
    // A skipped file is not a failure, so the exit code stays 0.
    ASSERT_EQ(planned.exit_code, 0) << qPrintable(planned.err);
    std::vector<QJsonObject> lines = plan_lines(planned);
    ASSERT_EQ(lines.size(), 1u);
    const QString line = QStringLiteral("[跳过] a_short.wav 不足一个完整片段（未保留最后不足时长的片段）");
    EXPECT_EQ(lines[0].value(QStringLiteral("skipped")).toString(), line);
    EXPECT_TRUE(lines[0].value(QStringLiteral("pieces")).toArray().isEmpty());
    EXPECT_TRUE(lines[0].value(QStringLiteral("error")).isNull());
    const CliRun job = run_cli(tmp.path(), options);
    // Matches a whole line of the job's output, so the plan has to carry exactly the text the job
    // logs.
    EXPECT_TRUE(job.out.contains(line)) << qPrintable(job.out.join(u'\n'));

    // A source in the folder its own pieces would go to is passed over
    // before it is planned.
    const QString out = tmp.filePath(QStringLiteral("out"));
    // Put by hand where a job with --out set to this folder writes its pieces.
    const QString own = QDir(out).filePath(QStringLiteral("split_output/own.wav"));
    QDir().mkpath(QFileInfo(own).path());
    test_support::make_audio(own, 3.0);
    const CliRun passed_over = run_cli(tmp.path(), {QStringLiteral("--plan-json"), QStringLiteral("--out"), out, own});
    EXPECT_EQ(passed_over.exit_code, 0) << qPrintable(passed_over.err);
    lines = plan_lines(passed_over);
    ASSERT_EQ(lines.size(), 1u);
    // A file passed over early still gets a plan with all fields, so a script can read each line
    // in the same way.
    expect_form(lines[0]);
    EXPECT_EQ(lines[0].value(QStringLiteral("skipped")).toString(),
              QStringLiteral("[跳过] own.wav: 位于本任务的输出文件夹中，不作为源文件"));

    const CliRun chapters = run_cli(tmp.path(), {QStringLiteral("--plan-json"), QStringLiteral("--method"),
                                              QStringLiteral("chapters"), QStringLiteral("--no-keep-last"), a, b});
    // Neither file has chapters, so the run ends with 1. Both still get their line: the failure of
    // the first does not keep the second from being reported.
    EXPECT_EQ(chapters.exit_code, 1);
    lines = plan_lines(chapters);
    ASSERT_EQ(lines.size(), 2u) << qPrintable(chapters.out.join(u'\n'));
    EXPECT_EQ(lines[0].value(QStringLiteral("source")).toString(), a);
    EXPECT_EQ(lines[1].value(QStringLiteral("source")).toString(), b);
    for (const QJsonObject &failed : lines) {
        expect_form(failed);
        EXPECT_EQ(failed.value(QStringLiteral("error")).toString(), QStringLiteral("文件中没有章节，无法按章节分割"));
    }
}

} // namespace
