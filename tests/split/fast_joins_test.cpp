#include "support/join_check.h"
#include "support/media.h"
#include "support/worker_run.h"
#include "jobs/params.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Fast mode's pieces, decoded one after the other, are their source: at
// each join at most one codec frame is repeated or lost (none for FLAC and
// WAV), with tags on and off, for every method that cuts at points.
namespace {

using namespace mirdavel;
using namespace mirdavel::split;

struct Format {
    const char *ext;
    // The source's streams, as ffmpeg options after the inputs.
    const char *codecs;
    bool video;
    // One frame of the codec, in samples at 48 kHz: what a join may miss by.
    long long frame;
};

enum class Method { EqualParts, FixedSeconds, Cue };

struct JoinCase {
    Format format;
    Method method;
    bool tags;
};

constexpr double SECONDS = 6.0;

std::string case_name(const JoinCase &c)
{
    const char *method = c.method == Method::EqualParts ? "Equal" : c.method == Method::FixedSeconds ? "Fixed" : "Cue";
    return std::string(c.format.ext) + method + (c.tags ? "Tags" : "NoTags");
}

void PrintTo(const JoinCase &c, std::ostream *os)
{
    *os << case_name(c);
}

std::vector<JoinCase> all_cases()
{
    // Opus pages of 0.7 s, as encoders write pages near a second long, so
    // that no cut falls on a page's start.
    const Format formats[] = {
        {"mp3", "-c:a libmp3lame -b:a 128k", false, 1152},
        {"m4a", "-c:a aac -b:a 128k", false, 1024},
        {"aac", "-c:a aac -b:a 128k", false, 1024},
        {"ogg", "-c:a libvorbis", false, 2048},
        {"opus", "-c:a libopus -page_duration 700000", false, 960},
        {"flac", "-c:a flac", false, 0},
        {"wav", "-c:a pcm_s16le", false, 0},
        {"mp4", "-c:v libx264 -g 25 -c:a aac", true, 1024},
        {"mov", "-c:v libx264 -g 25 -c:a aac", true, 1024},
        {"mkv", "-c:v libx264 -g 25 -c:a aac", true, 1024},
        {"ts", "-c:v libx264 -g 25 -c:a aac", true, 1024},
        {"webm", "-c:v libvpx -g 25 -c:a libopus", true, 960},
    };
    std::vector<JoinCase> cases;
    for (const Format &format : formats) {
        for (const Method method : {Method::EqualParts, Method::FixedSeconds, Method::Cue}) {
            if (format.video && method == Method::Cue)
                continue; // cue sheets are for sound
            for (const bool tags : {true, false})
                cases.push_back({format, method, tags});
        }
    }
    return cases;
}

// Pink noise under a tone, 48 kHz mono: no stretch of it looks like another,
// so each piece is found in one place only.
void make_source(const QString &path, const Format &format, int rate = 48000)
{
    QStringList args = QStringLiteral("-hide_banner -loglevel error -nostdin -y").split(u' ');
    if (format.video)
        args << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i")
             << QStringLiteral("testsrc=size=160x120:rate=25:duration=%1").arg(SECONDS);
    args << QStringLiteral("-filter_complex")
         << QStringLiteral("anoisesrc=color=pink:sample_rate=%2:amplitude=0.3:duration=%1[n];"
                           "sine=frequency=440:sample_rate=%2:duration=%1[s];[n][s]amix=inputs=2[a]")
                .arg(SECONDS)
                .arg(rate);
    if (format.video)
        args << QStringLiteral("-map") << QStringLiteral("0:v");
    args << QStringLiteral("-map") << QStringLiteral("[a]") << QStringLiteral("-ac") << QStringLiteral("1");
    args << QString::fromLatin1(format.codecs).split(u' ') << path;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), args);
    ASSERT_TRUE(ffmpeg.waitForFinished(-1));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
}

// Three tracks of 2 s each (150 frames of the sheet).
void write_sheet(const QString &path, const QString &source)
{
    QFile sheet(path);
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write(QStringLiteral("PERFORMER \"Band\"\nTITLE \"Album\"\nFILE \"%1\" WAVE\n"
                               "  TRACK 01 AUDIO\n    TITLE \"One\"\n    INDEX 01 00:00:00\n"
                               "  TRACK 02 AUDIO\n    TITLE \"Two\"\n    INDEX 01 00:02:00\n"
                               "  TRACK 03 AUDIO\n    TITLE \"Three\"\n    INDEX 01 00:04:00\n")
                    .arg(source)
                    .toUtf8());
}

class FastJoins : public ::testing::TestWithParam<JoinCase> {
protected:
    QTemporaryDir tmp;
};

TEST_P(FastJoins, PiecesJoinBackIntoTheirSource)
{
    const JoinCase &c = GetParam();
    const QString name = QStringLiteral("Song.") + QString::fromLatin1(c.format.ext);
    const QString source = tmp.filePath(name);
    make_source(source, c.format);
    jobs::ParamSnapshot p;
    p.fast_mode_var = 1;
    p.precise_mode_var = 0;
    p.piece_tags_var = c.tags ? 1 : 0;
    QString input = source;
    switch (c.method) {
    case Method::EqualParts:
        p.split_method = SplitMethod::EqualParts;
        p.parts_entry = QStringLiteral("3");
        break;
    case Method::FixedSeconds:
        p.split_method = SplitMethod::FixedSeconds;
        p.seconds_entry = QStringLiteral("2.5");
        break;
    case Method::Cue:
        p.split_method = SplitMethod::Cue;
        input = tmp.filePath(QStringLiteral("Song.cue"));
        write_sheet(input, name);
        break;
    }
    const test_support::WorkerRun run = test_support::run_as_worker(input, p);
    ASSERT_TRUE(run.failure.isEmpty()) << qPrintable(run.failure);
    const QDir out(tmp.filePath(QStringLiteral("split_output")));
    QStringList pieces;
    for (const QString &piece : out.entryList({QStringLiteral("*.") + QString::fromLatin1(c.format.ext)},
                                              QDir::Files, QDir::Name))
        pieces << out.filePath(piece);
    ASSERT_EQ(pieces.size(), 3) << qPrintable(run.logs.join(u'\n'));
    const test_support::JoinReport report = test_support::check_joins(source, pieces);
    const long long frame = c.format.frame;
    const QString failures = test_support::join_failures(
        report, {frame, frame, frame * static_cast<long long>(pieces.size())},
        QString::fromStdString(case_name(c)));
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures) << '\n' << qPrintable(report.text());
}

// More tracks than one run writes: the runs meet on the same sample too,
// where a track begins at no whole millisecond nor sample (20 frames of
// the sheet apart, 0.2667 s, at 44.1 kHz).
TEST(FastLosslessRuns, MeetSampleForSample)
{
    QTemporaryDir tmp;
    const Format flac{"flac", "-c:a flac", false, 0};
    const QString source = tmp.filePath(QStringLiteral("Album.flac"));
    make_source(source, flac, 44100);
    QString sheet = QStringLiteral("FILE \"Album.flac\" WAVE\n");
    const int tracks = 22;
    for (int i = 0; i < tracks; ++i) {
        const int frame = i * 20;
        sheet += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 00:%2:%3\n")
                     .arg(i + 1, 2, 10, QLatin1Char('0'))
                     .arg(frame / 75, 2, 10, QLatin1Char('0'))
                     .arg(frame % 75, 2, 10, QLatin1Char('0'));
    }
    QFile file(tmp.filePath(QStringLiteral("Album.cue")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(sheet.toUtf8());
    file.close();
    jobs::ParamSnapshot p;
    p.fast_mode_var = 1;
    p.precise_mode_var = 0;
    p.split_method = SplitMethod::Cue;
    const test_support::WorkerRun run = test_support::run_as_worker(file.fileName(), p);
    ASSERT_TRUE(run.failure.isEmpty()) << qPrintable(run.failure);
    const QDir out(tmp.filePath(QStringLiteral("split_output")));
    QStringList pieces;
    for (const QString &piece : out.entryList({QStringLiteral("*.flac")}, QDir::Files, QDir::Name))
        pieces << out.filePath(piece);
    ASSERT_EQ(pieces.size(), tracks);
    const test_support::JoinReport report = test_support::check_joins(source, pieces);
    const QString failures = test_support::join_failures(report, {0, 0, 0}, QStringLiteral("flac cue, 22 tracks"));
    EXPECT_TRUE(failures.isEmpty()) << qPrintable(failures) << '\n' << qPrintable(report.text());
}

INSTANTIATE_TEST_SUITE_P(Cases, FastJoins, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<JoinCase> &info) { return case_name(info.param); });

} // namespace
