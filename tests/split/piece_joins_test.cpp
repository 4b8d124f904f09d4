#include "support/printers.h"
#include "support/join_check.h"
#include "support/media.h"
#include "jobs/params.h"
#include "jobs/typed_settings.h"
#include "split/file_processor.h"
#include "split/trim_batch.h"
#include "tools/real_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <mutex>

// The pieces of a file, decoded one after the other, are the decoded source:
// at each join at most one codec frame is lost or played twice in a copy,
// none in a lossless source, none in a re-encoding (whose encoder's priming
// and padding its container trims), and so for the trim batch's window.
namespace {

using namespace mirdavel;
using namespace mirdavel::split;

enum class Way { Normal, Precise, Trim };
enum class Cut { EqualParts, FixedSeconds, CueSheet };

// A source lasts this long; its pieces: three equal parts, pieces of 1.7 s
// (1.7, 1.7, 1.1), or the sheet's tracks at frames 00:01:37 and 00:03:11
// (1.493333 s and 3.146667 s, 65856 and 138768 samples).
constexpr double SECONDS = 4.5;
// The trim batch keeps from its head to 0.7 s before the end. A sound's
// head falls inside an Ogg page; a video's is at a keyframe, where a copy
// of its picture can begin.
constexpr double TAIL = 0.7;

double head_of(const QString &extension)
{
    const QStringList video{QStringLiteral("mkv"), QStringLiteral("mov"), QStringLiteral("mp4"),
                            QStringLiteral("ts"), QStringLiteral("webm")};
    return video.contains(extension) ? 1.0 : 1.3;
}

struct JoinCase {
    const char *name;
    const char *extension;
    Way way;
    Cut cut;
    // Samples a join may be off: the source's frame in a copy (0 where it
    // is to be sample-exact).
    long long frame;
};

void PrintTo(const JoinCase &c, std::ostream *os)
{
    *os << c.name;
}

const char *way_text(Way way)
{
    switch (way) {
    case Way::Normal:
        return "normal";
    case Way::Precise:
        return "precise";
    case Way::Trim:
        return "trim batch";
    }
    return "";
}

const char *cut_text(Cut cut)
{
    switch (cut) {
    case Cut::EqualParts:
        return "equal parts";
    case Cut::FixedSeconds:
        return "fixed seconds";
    case Cut::CueSheet:
        return "cue sheet";
    }
    return "";
}

// Each source is made once for the whole table.
QString source_of(const QString &extension)
{
    static QTemporaryDir media;
    static std::mutex mutex;
    static std::map<QString, QString> made;
    std::lock_guard lock(mutex);
    auto it = made.find(extension);
    if (it == made.end()) {
        const QString path = media.filePath(QStringLiteral("Song.") + extension);
        test_support::make_join_media(path, SECONDS);
        it = made.emplace(extension, path).first;
    }
    return it->second;
}

jobs::ParamSnapshot params_of(const JoinCase &c)
{
    jobs::ParamSnapshot p;
    p.fast_mode_var = 0;
    p.precise_mode_var = c.way == Way::Precise ? 1 : 0;
    p.piece_tags_var = 0;
    switch (c.cut) {
    case Cut::EqualParts:
        p.split_method = SplitMethod::EqualParts;
        p.parts_entry = QStringLiteral("3");
        break;
    case Cut::FixedSeconds:
        p.split_method = SplitMethod::FixedSeconds;
        p.seconds_entry = QStringLiteral("1.7");
        break;
    case Cut::CueSheet:
        p.split_method = SplitMethod::Cue;
        break;
    }
    if (c.way == Way::Trim) {
        p.trim_head_entry = QString::number(head_of(QString::fromLatin1(c.extension)));
        p.trim_tail_entry = QStringLiteral("0.7");
    }
    return p;
}

FileJob job_of(const jobs::ParamSnapshot &params)
{
    return jobs::file_job([settings = jobs::job_settings(params)] { return settings; }, nullptr, StopToken(),
                          tools::real_runner());
}

void write_sheet(const QString &path, const QString &audio)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("FILE \"%1\" WAVE\n"
                              "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                              "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:01:37\n"
                              "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:03:11\n")
                   .arg(audio)
                   .toUtf8());
}

QStringList media_in(const QString &dir)
{
    QStringList pieces;
    for (const QString &name : test_support::file_names(dir)) {
        if (!name.endsWith(QStringLiteral(".csv")))
            pieces << QDir(dir).filePath(name);
    }
    return pieces;
}

class PieceJoins : public ::testing::TestWithParam<JoinCase> {
protected:
    QTemporaryDir tmp;
};

TEST_P(PieceJoins, ThePiecesJoinBackIntoTheSource)
{
    const JoinCase &c = GetParam();
    const QString extension = QString::fromLatin1(c.extension);
    const QString source = tmp.filePath(QStringLiteral("Song.") + extension);
    ASSERT_TRUE(QFile::copy(source_of(extension), source));
    const jobs::ParamSnapshot p = params_of(c);
    QString out;
    test_support::JoinWindow window;
    if (c.way == Way::Trim) {
        out = tmp.filePath(QStringLiteral("trim_output"));
        ASSERT_TRUE(QDir().mkpath(out));
        trim_single_file(source, {}, out, job_of(p));
        // The tail is taken from the end the container states, as the
        // batch reads it.
        window = {head_of(extension), test_support::media_duration(source) - TAIL};
    } else {
        if (c.cut == Cut::CueSheet)
            write_sheet(tmp.filePath(QStringLiteral("Song.cue")), QFileInfo(source).fileName());
        const FileOutcome outcome = process_single_file(source, {}, job_of(p));
        ASSERT_EQ(outcome.status, FileOutcome::Status::Done);
        out = tmp.filePath(QStringLiteral("split_output"));
    }
    const QStringList pieces = media_in(out);
    ASSERT_EQ(pieces.size(), c.way == Way::Trim ? 1 : 3) << pieces.join(QLatin1Char(' ')).toStdString();
    // A re-encoded piece is played to the length its container gives it.
    const test_support::JoinReport report =
        test_support::check_joins(source, pieces, window, 5.0, c.way == Way::Precise);
    // A window's end may fall inside a frame that a copy keeps or leaves
    // whole, and the decoder drops its own delay at a piece's start (Opus's
    // pre-skip, Vorbis's first half block): two frames there.
    const auto count = static_cast<long long>(pieces.size());
    const test_support::JoinLimits limits{c.frame, 2 * c.frame, c.frame * count};
    const QString label = QStringLiteral("%1 %2 %3").arg(extension, QLatin1StringView(way_text(c.way)),
                                                         QLatin1StringView(cut_text(c.cut)));
    const QString failures = test_support::join_failures(report, limits, label);
    EXPECT_TRUE(failures.isEmpty()) << failures.toStdString();
}

// Frames: MP3 1152 samples, AAC 1024, Vorbis its long block (2048), Opus
// 20 ms (960 at 48 kHz).
INSTANTIATE_TEST_SUITE_P(
    Cases, PieceJoins,
    ::testing::Values(
        JoinCase{"Mp3NormalEqual", "mp3", Way::Normal, Cut::EqualParts, 1152},
        JoinCase{"Mp3NormalFixed", "mp3", Way::Normal, Cut::FixedSeconds, 1152},
        JoinCase{"Mp3NormalCue", "mp3", Way::Normal, Cut::CueSheet, 1152},
        JoinCase{"Mp3Precise", "mp3", Way::Precise, Cut::CueSheet, 0},
        JoinCase{"Mp3Trim", "mp3", Way::Trim, Cut::EqualParts, 1152},
        JoinCase{"M4aNormalEqual", "m4a", Way::Normal, Cut::EqualParts, 1024},
        JoinCase{"M4aNormalCue", "m4a", Way::Normal, Cut::CueSheet, 1024},
        JoinCase{"M4aTrim", "m4a", Way::Trim, Cut::EqualParts, 1024},
        JoinCase{"AacNormalFixed", "aac", Way::Normal, Cut::FixedSeconds, 1024},
        JoinCase{"VorbisNormalEqual", "ogg", Way::Normal, Cut::EqualParts, 2048},
        JoinCase{"VorbisNormalCue", "ogg", Way::Normal, Cut::CueSheet, 2048},
        JoinCase{"VorbisPrecise", "ogg", Way::Precise, Cut::CueSheet, 0},
        JoinCase{"VorbisTrim", "ogg", Way::Trim, Cut::EqualParts, 2048},
        JoinCase{"OpusNormalEqual", "opus", Way::Normal, Cut::EqualParts, 960},
        JoinCase{"OpusNormalFixed", "opus", Way::Normal, Cut::FixedSeconds, 960},
        JoinCase{"OpusNormalCue", "opus", Way::Normal, Cut::CueSheet, 960},
        JoinCase{"OpusPrecise", "opus", Way::Precise, Cut::CueSheet, 0},
        JoinCase{"OpusTrim", "opus", Way::Trim, Cut::EqualParts, 960},
        JoinCase{"FlacNormalCue", "flac", Way::Normal, Cut::CueSheet, 0},
        JoinCase{"FlacNormalFixed", "flac", Way::Normal, Cut::FixedSeconds, 0},
        JoinCase{"FlacPrecise", "flac", Way::Precise, Cut::CueSheet, 0},
        JoinCase{"FlacTrim", "flac", Way::Trim, Cut::EqualParts, 0},
        JoinCase{"WavNormalEqual", "wav", Way::Normal, Cut::EqualParts, 0},
        JoinCase{"WavNormalCue", "wav", Way::Normal, Cut::CueSheet, 0},
        JoinCase{"WavPrecise", "wav", Way::Precise, Cut::CueSheet, 0},
        JoinCase{"WavTrim", "wav", Way::Trim, Cut::EqualParts, 0},
        JoinCase{"AiffNormalFixed", "aiff", Way::Normal, Cut::FixedSeconds, 0},
        JoinCase{"AiffTrim", "aiff", Way::Trim, Cut::EqualParts, 0},
        // The audio of a video: its copy begins at the cut while the
        // picture begins at the keyframe before it.
        JoinCase{"Mp4NormalEqual", "mp4", Way::Normal, Cut::EqualParts, 1024},
        JoinCase{"Mp4NormalFixed", "mp4", Way::Normal, Cut::FixedSeconds, 1024},
        JoinCase{"Mp4Precise", "mp4", Way::Precise, Cut::FixedSeconds, 0},
        JoinCase{"Mp4Trim", "mp4", Way::Trim, Cut::EqualParts, 1024},
        JoinCase{"MovNormalFixed", "mov", Way::Normal, Cut::FixedSeconds, 1024},
        JoinCase{"MkvNormalEqual", "mkv", Way::Normal, Cut::EqualParts, 1024},
        JoinCase{"WebmNormalFixed", "webm", Way::Normal, Cut::FixedSeconds, 960},
        JoinCase{"TsNormalEqual", "ts", Way::Normal, Cut::EqualParts, 1024}),
    [](const ::testing::TestParamInfo<JoinCase> &info) { return std::string(info.param.name); });

// The checker itself: pieces cut at known samples, one join played twice
// for 100 samples and one with 50 missing, are told as such.
TEST(JoinCheck, TellsGapsAndOverlapsInSamples)
{
    QTemporaryDir tmp;
    const QString source = tmp.filePath(QStringLiteral("Song.wav"));
    test_support::make_join_media(source, 3.0);
    const std::pair<int, int> spans[] = {{0, 50000}, {49900, 100000}, {100050, 132300}};
    QStringList pieces;
    for (const auto &[from, to] : spans) {
        pieces << tmp.filePath(QStringLiteral("piece_%1.wav").arg(pieces.size() + 1));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), source, QStringLiteral("-af"),
                      QStringLiteral("atrim=start_sample=%1:end_sample=%2").arg(from).arg(to),
                      QStringLiteral("-c:a"), QStringLiteral("pcm_s24le"), pieces.last()});
        ffmpeg.waitForFinished(-1);
        ASSERT_EQ(ffmpeg.exitCode(), 0);
    }
    const test_support::JoinReport report = test_support::check_joins(source, pieces);
    ASSERT_TRUE(report.problem.isEmpty()) << report.problem.toStdString();
    EXPECT_EQ(report.head, 0);
    EXPECT_EQ(report.joins, (std::vector<long long>{-100, 50}));
    EXPECT_EQ(report.tail, 0);
    EXPECT_EQ(report.total, 50);
    EXPECT_EQ(test_support::join_failures(report, {100, 0, 50}, QStringLiteral("wav")), QString());
    EXPECT_EQ(test_support::join_failures(report, {99, 0, 50}, QStringLiteral("wav")).section(QLatin1Char('\n'), 0, 1),
              QStringLiteral("wav:\n  join 1 (pieces 1|2): overlap 100 samples (limit 99)"));
    // A piece that is not the source's (the tone without the noise) is not
    // found.
    test_support::make_audio(tmp.filePath(QStringLiteral("Tone.wav")), 1.0);
    EXPECT_FALSE(test_support::check_joins(source, {tmp.filePath(QStringLiteral("Tone.wav"))}).problem.isEmpty());
}

} // namespace
