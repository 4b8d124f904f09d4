#include "support/printers.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "tools/command_lines.h"
#include "tools/real_runner.h"
#include "tools/tool_runs.h"
#include "common/error.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::FakeTools;

namespace {

QStringList list(std::initializer_list<const char *> items)
{
    QStringList out;
    for (const char *item : items)
        out << QString::fromUtf8(item);
    return out;
}

// The opening of a run that listens for errors alone. Runs that need warnings or verbose output
// spell out their own opening in the tests below.
const QStringList HEAD = list({"-hide_banner", "-loglevel", "error", "-nostdin", "-y"});

// No file is made at `src`: what counts here is the argument list, not a result on disk.
class FakeCommands : public ::testing::Test {
protected:
    FakeTools fake;
    QTemporaryDir tmp;
    QString src = tmp.filePath(QStringLiteral("in.mp4"));
    QString path(const char *name) const { return tmp.filePath(QString::fromUtf8(name)); }

    // Empty when no tool ran, so a comparison fails with a readable difference instead of reading
    // past the end of the list.
    QStringList last_call() const
    {
        const QList<QStringList> calls = fake.calls();
        return calls.isEmpty() ? QStringList() : calls.last();
    }
};

TEST_F(FakeCommands, PlainCut)
{
    const QString dst = path("out/a.mp4");
    // Times to the microsecond; a copy from inside the source leaves out
    // the sound before its start.
    const QStringList after_start = list({"-copypriorss:a", "0"});
    // Times have at least three decimals and at most six: 20 gives "20.000", 12.3456 stays as it
    // is, and 3 + 11/75 = 3.14666... rounds to "3.146667". A start or an end at or below zero
    // leaves its option out. Any start above zero, even half a millisecond, brings the option that
    // drops the sound before it.
    const struct {
        double ss;
        std::optional<double> to;
        QStringList range;
        QStringList audio;
    } cases[] = {
        {12.3456, 20.0, list({"-ss", "12.3456", "-to", "20.000"}), after_start},
        {0.0, std::nullopt, {}, {}},
        {-1.0, 0.0, {}, {}},
        {0.0005, -3.0, list({"-ss", "0.0005"}), after_start},
        {1.0 + 37.0 / 75.0, 3.0 + 11.0 / 75.0, list({"-ss", "1.493333", "-to", "3.146667"}), after_start},
    };
    for (const auto &c : cases) {
        run_ffmpeg_cut(real_runner(), src, dst, c.ss, c.to);
        // The range stands before -i, which makes it an option of the input: ffmpeg seeks there
        // instead of reading the source from its beginning.
        EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + c.range
                      + list({"-fflags", "+genpts", "-i"}) + QStringList{src}
                      + list({"-map", "0", "-map_chapters", "-1", "-c", "copy"}) + c.audio
                      + list({"-avoid_negative_ts", "make_zero", "-reset_timestamps", "1"})
                      + QStringList{dst});
    }
    // An MP3 piece from inside the source has no LAME header; a PCM source's
    // pieces are written again by its own encoder.
    const QString song = path("out/s.mp3");
    // The MP3 output also has no -map_chapters option, which the MP4 above gets.
    run_ffmpeg_cut(real_runner(), src, song, 2.5, 5.0);
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-ss", "2.500", "-to", "5.000", "-fflags",
                                                                      "+genpts", "-i"})
                  + QStringList{src}
                  + list({"-map", "0", "-c", "copy", "-copypriorss:a", "0", "-write_xing", "0", "-avoid_negative_ts",
                          "make_zero", "-reset_timestamps", "1"})
                  + QStringList{song});
    // "-c:a" after "-c copy" overrides it for the sound alone. As the sound is then encoded and
    // not copied, -copypriorss, an option for copied streams, is missing although the cut starts
    // inside the source.
    CopySource pcm(src);
    pcm.audio_encoder = QStringLiteral("pcm_s24le");
    const QString wave = path("out/s.wav");
    run_ffmpeg_cut(real_runner(), pcm, wave, 2.5, std::nullopt);
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-ss", "2.500", "-fflags", "+genpts", "-i"})
                  + QStringList{src}
                  + list({"-map", "0", "-c", "copy", "-c:a", "pcm_s24le", "-avoid_negative_ts", "make_zero",
                          "-reset_timestamps", "1"})
                  + QStringList{wave});
    // Nothing in the test made this folder: the run creates the missing folders of its output
    // itself.
    EXPECT_TRUE(QFileInfo(path("out")).isDir());
    // The two spellings show that the extension is matched whatever its case.
    for (const char *name : {"out/b.m4a", "out/b.M4B"}) {
        const QString book = path(name);
        run_ffmpeg_cut(real_runner(), src, book, 0.0, std::nullopt);
        EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-fflags", "+genpts", "-i"}) + QStringList{src}
                      + list({"-map", "0", "-map", "-0:d", "-map_chapters", "-1", "-c", "copy",
                              "-avoid_negative_ts", "make_zero",
                              "-reset_timestamps", "1"})
                      + QStringList{book})
            << name;
    }
    // The chapter and timecode tracks of a MOV-family source stay out of its
    // copies.
    run_ffmpeg_cut(real_runner(), CopySource(src, {2, 4}), dst, 0.0, std::nullopt);
    // "-map 0" takes every stream and the negative maps after it take streams 2 and 4 out again,
    // so they have to come second.
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-fflags", "+genpts", "-i"}) + QStringList{src}
                  + list({"-map", "0", "-map", "-0:2", "-map", "-0:4", "-map_chapters", "-1", "-c",
                          "copy", "-avoid_negative_ts", "make_zero", "-reset_timestamps", "1"})
                  + QStringList{dst});
}

// Input k belongs to output k, and the number comes back in each of its maps. Left to itself
// ffmpeg would take the global metadata from the first input for every output, so each output
// names its own. The first cut starts at 0 and therefore has neither -ss nor -copypriorss; the M4A
// also leaves out data streams.
TEST_F(FakeCommands, SharedCutsKeepEachCutsOwnOptions)
{
    // Each input has its cut's input options, each output its cut's output
    // options and the metadata and chapters of its own input (a MOV-family
    // output no chapters).
    const std::vector<CutSpan> cuts = {{path("out/a.mkv"), 0.0, 10.0}, {path("out/b.mkv"), 10.0, 20.5},
                                       {path("out/c.m4a"), 20.5, 30.0}};
    run_ffmpeg_cuts(real_runner(), CopySource(src, {3}), cuts, {}, [](std::size_t) {});
    // Runs with several outputs use the verbose level; the run of one further down goes back to
    // the error level of the plain cut.
    const QStringList verbose = list({"-hide_banner", "-loglevel", "verbose", "-nostdin", "-y"});
    EXPECT_EQ(last_call(),
              QStringList{fake.ffmpeg()} + verbose + list({"-to", "10.000", "-fflags", "+genpts", "-i"}) + QStringList{src}
                  + list({"-ss", "10.000", "-to", "20.500", "-fflags", "+genpts", "-i"}) + QStringList{src}
                  + list({"-ss", "20.500", "-to", "30.000", "-fflags", "+genpts", "-i"}) + QStringList{src}
                  + list({"-map", "0", "-map", "-0:3", "-map_metadata", "0", "-map_chapters", "0", "-c", "copy",
                          "-avoid_negative_ts", "make_zero", "-reset_timestamps", "1"})
                  + QStringList{cuts[0].dst}
                  + list({"-map", "1", "-map", "-1:3", "-map_metadata", "1", "-map_chapters", "1", "-c", "copy",
                          "-copypriorss:a", "0", "-avoid_negative_ts", "make_zero", "-reset_timestamps", "1"})
                  + QStringList{cuts[1].dst}
                  + list({"-map", "2", "-map", "-2:3", "-map", "-2:d", "-map_chapters", "-1", "-map_metadata", "2",
                          "-c", "copy", "-copypriorss:a", "0", "-avoid_negative_ts", "make_zero",
                          "-reset_timestamps", "1"})
                  + QStringList{cuts[2].dst});
    // A run of one is the plain cut.
    run_ffmpeg_cuts(real_runner(), src, {cuts[1]}, {}, [](std::size_t) {});
    // Compared with the builder's own list, so that a single cut stays the same whichever way it
    // is asked for.
    EXPECT_EQ(last_call(), cut_command(fake.ffmpeg(), src, cuts[1].dst, 10.0, 20.5));

    // Re-encoded sound: each input seeks, each output ends its own piece
    // and takes its own input's chapters.
    EncoderSettings settings;
    settings.audio_bitrate = QStringLiteral("96k");
    const std::vector<CutSpan> sound = {{path("out/a.m4a"), 0.0, 10.0}, {path("out/b.mka"), 10.0, 20.5}};
    // The length follows from the span: 20.5 - 10 = 10.5 s for the second piece. The first has no
    // -ss since it begins at 0. The two -mov options go to the M4A and not to the Matroska file.
    run_ffmpeg_precise_audio_cuts(real_runner(), src, sound, settings, {}, [](std::size_t) {});
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + verbose + list({"-i"}) + QStringList{src}
                               + list({"-ss", "10.000", "-i"}) + QStringList{src}
                               + list({"-map", "0:a?", "-map_chapters", "0", "-t", "10.000", "-c:a", "aac", "-b:a", "96k",
                                       "-movflags", "+faststart", "-movie_timescale", "14112000"})
                               + QStringList{sound[0].dst}
                               + list({"-map", "1:a?", "-map_chapters", "1", "-t", "10.500", "-c:a", "aac", "-b:a", "96k"})
                               + QStringList{sound[1].dst});
}

TEST(SharedSegmentCommand, EachSourceKeepsItsOwnSegmentOptions)
{
    // Each source is an input with its own input options and has a segment
    // output with the options of its own run, and its own input's metadata
    // and chapters (a MOV-family output no chapters); a source without an
    // end makes the run hear the demuxers' warnings.
    const QString ff = QStringLiteral("ffmpeg");
    // The fields are the source, the output pattern, the interval and the end. The second source
    // also names stream 2 as one to leave out, which has to appear as "-1:2", with the number of
    // its input and not of the first.
    const std::vector<SegmentSet> sets = {
        {CopySource(QStringLiteral("/m/a.mp3")), QStringLiteral("/o/a_part%05d.mp3"), 10.0, std::nullopt},
        {CopySource(QStringLiteral("/m/b.m4a"), {2}), QStringLiteral("/o/b_part%05d.m4a"), 2.5, 30.0},
    };
    const QStringList segment = list({"-c", "copy", "-f", "segment", "-segment_time"});
    const QStringList rest = list({"-segment_time_delta", "0.05", "-reset_timestamps", "1", "-avoid_negative_ts",
                                   "make_zero", "-segment_start_number", "1"});
    // The -to of the second source stands between the two -i options, where it limits the second
    // input alone. Just the M4A output gets -segment_format_options, because the shift to zero has
    // to reach the muxer that writes each piece.
    EXPECT_EQ(shared_segment_command(ff, sets),
              list({"ffmpeg", "-hide_banner", "-loglevel", "warning", "-nostdin", "-y", "-fflags", "+genpts", "-i",
                    "/m/a.mp3", "-to", "30.000", "-fflags", "+genpts", "-i", "/m/b.m4a", "-map", "0",
                    "-map_metadata", "0", "-map_chapters", "0"})
                  + segment + list({"10.000000"}) + rest + list({"/o/a_part%05d.mp3"})
                  + list({"-map", "1", "-map", "-1:2", "-map", "-1:d", "-map_chapters", "-1", "-map_metadata", "1"})
                  + segment + list({"2.500000"}) + rest
                  + list({"-segment_format_options", "avoid_negative_ts=make_zero", "/o/b_part%05d.m4a"}));
    // With an end for each, the run keeps the segment runs' own level.
    std::vector<SegmentSet> ended = sets;
    ended[0].to_time = 12.0;
    // Skips the program name and compares the three arguments that set the level.
    EXPECT_EQ(shared_segment_command(ff, ended).mid(1, 3), list({"-hide_banner", "-loglevel", "error"}));
}

// Reading starts at 4 s, so the bounds in the filter are the cut times minus 4: 5 becomes 1, 7
// becomes 3, 7.5 becomes 3.5, 9.25 becomes 5.25 and 12 becomes 8. The bound at 9.25 is shared by
// two pieces and appears once. Five bounds part the sound into six stretches: three pieces (p) and
// three gaps (g).
TEST(LosslessPiecesCommand, DecodesOnceAndPartsTheSoundAtEveryBound)
{
    // Three pieces from 5 s: the second and the third meet, the first ends
    // 0.5 s before the second begins. The run reads from the whole second
    // before the first to the one after the last, and what lies outside the
    // pieces goes to no piece. The cover is copied into each; the source's
    // chapters into none.
    PieceTags first;
    // Only tags that are set become -metadata options; the other two cuts carry empty tags and get
    // none.
    first.track = QStringLiteral("1/3");
    first.title = QStringLiteral("One");
    const std::vector<CutSpan> cuts = {
        {QStringLiteral("/o/A 1.flac"), 5.0, 7.0, first},
        {QStringLiteral("/o/A 2.flac"), 7.5, 9.25, {}},
        {QStringLiteral("/o/A 3.flac"), 9.25, 12.0, {}},
    };
    const QStringList output = list({"-map_chapters", "-1", "-c:v", "copy", "-c:a", "flac"});
    // Each gap ends in anullsink because ffmpeg refuses a filter graph with a labelled output that
    // nothing takes. The "?" in "0:v?" lets a source without a cover through.
    EXPECT_EQ(lossless_pieces_command(QStringLiteral("ffmpeg"), CopySource(QStringLiteral("/m/A.flac")), cuts,
                                      QStringLiteral("flac")),
              list({"ffmpeg", "-hide_banner", "-loglevel", "verbose", "-nostdin", "-y", "-ss", "4.000", "-to",
                    "13.000", "-i", "/m/A.flac", "-filter_complex",
                    "[0:a:0]asegment=timestamps=1.000000|3.000000|3.500000|5.250000|8.000000"
                    "[g0][p0][g1][p1][p2][g2];[g0]anullsink;[g1]anullsink;[g2]anullsink",
                    "-map", "[p0]", "-map", "0:v?"})
                  + output + list({"-metadata", "track=1/3", "-metadata", "title=One", "/o/A 1.flac"})
                  + list({"-map", "[p1]", "-map", "0:v?"}) + output + list({"/o/A 2.flac"})
                  + list({"-map", "[p2]", "-map", "0:v?"}) + output + list({"/o/A 3.flac"}));
}

// Fixes the order of a re-encoding cut: seek, input, length, maps and codecs, then the container's
// options.
TEST_F(FakeCommands, PreciseCut)
{
    EncoderSettings settings;
    settings.preset = QStringLiteral("slow");
    // The fraction is cut off, not rounded: 23.9 has to give "23".
    settings.crf = 23.9;
    settings.audio_bitrate = QStringLiteral("128k");
    const QStringList video_codecs = list({"-map", "0:v?", "-map", "0:a?", "-c:v", "libx264",
                                           "-preset", "slow", "-crf", "23", "-pix_fmt", "yuv420p",
                                           "-c:a", "aac", "-b:a", "128k"});
    const QStringList audio_codecs = list({"-map", "0:a?", "-c:a", "aac", "-b:a", "128k"});
    // The edit list counts in a time scale that holds every common rate.
    const QStringList faststart = list({"-movflags", "+faststart", "-movie_timescale", "14112000"});
    // After a seek on the input, time starts again at zero, so the end is passed as a length: 4.25
    // - 1.5 = 2.75. Without video the "0:v?" map and all video options are gone. "p.MP4" and
    // "p.MOV" show that the case of the extension does not matter. The time scale in the tail
    // holds whole samples at common rates: 14112000 / 44100 = 320 and 14112000 / 48000 = 294.
    const struct {
        const char *dst;
        double ss;
        std::optional<double> to;
        bool has_video;
        QStringList seek, end, codecs, tail;
    } cases[] = {
        // It seeks on its input and ends after decoding.
        {"p.MP4", 1.5, 4.25, true, list({"-ss", "1.500"}), list({"-t", "2.750"}), video_codecs, faststart},
        {"p.m4a", 0.0, 4.0, false, {}, list({"-t", "4.000"}), audio_codecs, faststart},
        // An end not beyond the start: no "-t", the piece runs to the end.
        {"p.mkv", 5.0, 5.0, true, list({"-ss", "5.000"}), {}, video_codecs, {}},
        {"p.m4v", 2.0, std::nullopt, false, list({"-ss", "2.000"}), {}, audio_codecs, {}},
        {"p.MOV", 0.0, 0.0, false, {}, {}, audio_codecs, faststart},
    };
    for (const auto &c : cases) {
        const QString dst = path(c.dst);
        run_ffmpeg_cut_precise(real_runner(), src, dst, c.ss, c.to, c.has_video, settings);
        const QStringList expected = QStringList{fake.ffmpeg()} + HEAD + c.seek
            + QStringList{QStringLiteral("-i"), src} + c.end + c.codecs + c.tail + QStringList{dst};
        EXPECT_EQ(last_call(), expected) << c.dst;
    }
}

TEST_F(FakeCommands, PreciseCutFallsBackWithoutLibx264)
{
    fake.answer("FFMPEG", "FAIL_IF_ARG", "libx264");
    fake.answer("FFMPEG", "FAIL_STDERR", "Unknown encoder 'libx264'\n");
    const QString dst = path("p.mp4");
    run_ffmpeg_cut_precise(real_runner(), src, dst, 1.0, 3.0, true);
    const QList<QStringList> calls = fake.calls();
    ASSERT_EQ(calls.size(), 2);
    // The preset, CRF and pixel format belong to libx264 and go with it; mpeg4 gets a fixed
    // quality instead. Seek, length (3 - 1 = 2 s), sound and container options stay the same.
    const QStringList fallback = QStringList{fake.ffmpeg()} + HEAD + list({"-ss", "1.000"})
        + QStringList{QStringLiteral("-i"), src}
        + list({"-t", "2.000", "-map", "0:v?", "-map", "0:a?", "-c:v", "mpeg4",
                "-q:v", "4", "-c:a", "aac", "-b:a", "192k", "-movflags", "+faststart", "-movie_timescale",
                "14112000"})
        + QStringList{dst};
    EXPECT_EQ(calls[1], fallback);

    // An audio-only cut, or another message, is passed on unchanged.
    fake.answer("FFMPEG", "FAIL_IF_ARG", "-i");
    fake.clear_calls();
    // The message still speaks of an unknown libx264, but a cut without video never asked for it,
    // so there is nothing to fall back from.
    EXPECT_THROW(run_ffmpeg_cut_precise(real_runner(), src, dst, 1.0, 3.0, false), ToolFailure);
    fake.answer("FFMPEG", "FAIL_STDERR", "Encoder libx264 failed\n");
    // Naming the encoder is not enough: the message must also say that it is unknown. One call for
    // each of the two cuts shows that neither was tried again.
    EXPECT_THROW(run_ffmpeg_cut_precise(real_runner(), src, dst, 1.0, 3.0, true), ToolFailure);
    EXPECT_EQ(fake.calls().size(), 2);

    // The fallback's own failure replaces the first.
    fake.answer("FFMPEG", "FAIL_STDERR", "unknown encoder libx264 / mpeg4 broken\n");
    // The lower-case wording still triggers the fallback, so the message is matched without regard
    // to case.
    fake.clear_calls();
    try {
        run_ffmpeg_cut_precise(real_runner(), src, dst, 1.0, 3.0, true);
        FAIL() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("ffmpeg 执行失败（退出码 1）：unknown encoder libx264 / mpeg4 broken"));
    }
    // Both tries fail with the same text, so it is the count of two that shows the fallback ran.
    EXPECT_EQ(fake.calls().size(), 2);
}

// Covers a fixed interval to the source's end, a fixed interval inside a range and a list of
// boundaries. Each one differs in its log level, its start number and the options passed on to the
// pieces' muxer.
TEST_F(FakeCommands, SegmentRuns)
{
    // Ends with an option that still lacks its value; each expectation below adds its own start
    // number.
    const QStringList segment_tail = list({"-segment_time_delta", "0.05", "-reset_timestamps", "1",
                                           "-avoid_negative_ts", "make_zero",
                                           "-segment_start_number"});
    // The MOV family's muxer (mp4, m4v) gets no chapter list: it would
    // write the source's whole list as a track.
    const QStringList copy = list({"-fflags", "+genpts", "-i"}) + QStringList{src}
        + list({"-map", "0", "-map_chapters", "-1", "-c", "copy", "-f", "segment"});
    // The MOV family's pieces shift their streams to begin at zero rather
    // than hide what comes before a keyframe behind an edit list.
    const QStringList faststart = list({"-segment_format_options", "movflags=+faststart:avoid_negative_ts=make_zero"});
    // For the M4A pieces: the same shift as above, without faststart.
    const QStringList shifted = list({"-segment_format_options", "avoid_negative_ts=make_zero"});

    // A run to the source's end keeps the demuxer's warnings: one says the
    // source holds less than its header.
    const QString mp4 = path("s/T_part%05d.Mp4");
    // No start, end or number is given: there is no -ss or -to, and the files count from 1.
    run_ffmpeg_segment_fixed_time(real_runner(), src, mp4, 10.0);
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()}
                               + list({"-hide_banner", "-loglevel", "warning", "-nostdin", "-y"}) + copy
                               + list({"-segment_time", "10.000000"}) + segment_tail
                               + list({"1"}) + faststart + QStringList{mp4});

    // The iPod muxer (m4a, m4b) takes no data stream, such as the chapter
    // track of an audio book.
    const QStringList copy_but_data = list({"-fflags", "+genpts", "-i"}) + QStringList{src}
        + list({"-map", "0", "-map", "-0:d", "-map_chapters", "-1", "-c", "copy", "-f", "segment"});
    const QString m4a = path("s/T_part%05d.m4a");
    // Interval 2.5 s, from 5 s to 100 s, first number 7. With the end known, the level is the
    // plain error one again.
    run_ffmpeg_segment_fixed_time(real_runner(), src, m4a, 2.5, 5.0, 100.0, 7);
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-ss", "5.000", "-to", "100.000"})
                               + copy_but_data + list({"-segment_time", "2.500000"}) + segment_tail
                               + list({"7"}) + shifted + QStringList{m4a});

    const QString m4v = path("s/T_part%05d.m4v");
    // The boundaries become one comma-separated argument with six decimals each. The start number
    // 1001 is what a second batch of a longer list would use.
    run_ffmpeg_segment_times(real_runner(), src, m4v, {1.5, 3.0}, 0.0, 12.0, 1001);
    EXPECT_EQ(last_call(), QStringList{fake.ffmpeg()} + HEAD + list({"-to", "12.000"}) + copy
                               + list({"-segment_times", "1.500000,3.000000"}) + segment_tail
                               + list({"1001"}) + faststart + QStringList{m4v});
    EXPECT_TRUE(QFileInfo(path("s")).isDir());
}

TEST_F(FakeCommands, FailuresBeforeAnythingRuns)
{
    try {
        // The segment muxer has nothing to cut at without times, so an empty list is turned down
        // before a process starts.
        run_ffmpeg_segment_times(real_runner(), src, path("s/x%05d.mp3"), {});
        FAIL() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("segment_times 为空"));
    }

    QFile::remove(fake.ffmpeg());
    const QByteArray saved_path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(fake.dir()));
    try {
        run_ffmpeg_cut(real_runner(), src, path("never/a.mp3"), 0.0, std::nullopt);
        // ADD_FAILURE and not FAIL, which would leave the test at once and keep the changed PATH
        // for every test after it.
        ADD_FAILURE() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("找不到 ffmpeg"));
    }
    qputenv("PATH", saved_path);
    // The tool is looked up before the output's folder is made, so a missing ffmpeg leaves no
    // empty folder behind.
    EXPECT_FALSE(QFileInfo::exists(path("never")));
    EXPECT_TRUE(fake.calls().isEmpty());
}

TEST_F(FakeCommands, UncreatableFolderIsTheFileSystemsError)
{
    // An ordinary file stands where the output needs a folder, so making "file/sub" fails with
    // ENOTDIR, number 20. It has to arrive as a FileSystemError and not as a failure of the tool,
    // which was not to blame.
    QFile blocker(path("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
        run_ffmpeg_cut(real_runner(), src, path("file/sub/a.mp3"), 0.0, std::nullopt);
        FAIL() << "no failure";
    } catch (const FileSystemError &error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("[Errno 20] Not a directory")))
            << qPrintable(error.message());
    }
}

// A relative path that begins with "-" would be read by ffmpeg as an option. Made absolute, it
// begins with the folder and is plainly a file.
TEST_F(FakeCommands, RelativePathsReachFfmpegAbsolute)
{
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(tmp.path());
    run_ffmpeg_cut(real_runner(), QStringLiteral("-in.mp3"), QStringLiteral("-x/out.mp3"), 0.0, std::nullopt);
    // The working directory belongs to the whole process, and this one is removed with the
    // fixture, so it is set back before anything is checked.
    QDir::setCurrent(cwd);
    const QStringList call = last_call();
    EXPECT_TRUE(call.contains(path("-in.mp3")));
    EXPECT_EQ(call.last(), path("-x/out.mp3"));
}

// The real ffmpeg on generated media: each command writes what it should.
class RealCommands : public ::testing::Test {
protected:
    // Made once for the whole suite, since encoding takes time. The tests share these files and
    // must write their results through out() into their own `tmp`. The clips have a keyframe every
    // 25 frames, which is one a second.
    static void SetUpTestSuite()
    {
        media = new QTemporaryDir;
        test_support::make_audio(media->filePath(QStringLiteral("tone.mp3")), 6.0);
        test_support::make_audio(media->filePath(QStringLiteral("tone.m4a")), 6.0);
        test_support::make_video(media->filePath(QStringLiteral("clip.mp4")), 6.0);
        test_support::make_video(media->filePath(QStringLiteral("clip.mkv")), 6.0);
    }
    // Deleting the QTemporaryDir also removes the folder and the media in it.
    static void TearDownTestSuite() { delete media; }

    static QString source(const char *name) { return media->filePath(QString::fromUtf8(name)); }
    QString out(const QString &name) const { return tmp.filePath(name); }

    static inline QTemporaryDir *media = nullptr;
    QTemporaryDir tmp;
};

// Takes seconds 1 to 3 out of each container and keeps the source's extension, so that the copied
// codecs fit the output.
TEST_F(RealCommands, PlainCutCopiesTheRange)
{
    for (const char *name : {"tone.mp3", "tone.m4a", "clip.mp4", "clip.mkv"}) {
        const QString ext = QFileInfo(QString::fromUtf8(name)).suffix();
        const QString dst = out(QStringLiteral("cut/piece.") + ext);
        run_ffmpeg_cut(real_runner(), source(name), dst, 1.0, 3.0);
        // Stream copy cuts at packets (audio) or keyframes (video, 1 s apart).
        EXPECT_NEAR(test_support::media_duration(dst), 2.0, 1.05) << name;
    }
}

// Both cuts begin and end between keyframes. Being encoded anew they are not bound to them, hence
// a tolerance of 0.05 s where the stream copy needs about a second.
TEST_F(RealCommands, PreciseCutReencodes)
{
    const QString video = out(QStringLiteral("p/clip_part1.mp4"));
    run_ffmpeg_cut_precise(real_runner(), source("clip.mkv"), video, 1.3, 3.7, true);
    EXPECT_EQ(test_support::stream_codecs(video),
              (QStringList{QStringLiteral("video:h264"), QStringLiteral("audio:aac")}));
    EXPECT_NEAR(test_support::media_duration(video), 2.4, 0.05);

    const QString audio = out(QStringLiteral("p/tone_part1.m4a"));
    run_ffmpeg_cut_precise(real_runner(), source("tone.mp3"), audio, 0.5, 2.0, false);
    EXPECT_EQ(test_support::stream_codecs(audio), QStringList{QStringLiteral("audio:aac")});
    EXPECT_NEAR(test_support::media_duration(audio), 1.5, 0.05);
}

// Makes one cut in two ways, by seeking on the input and by decoding from the beginning and
// throwing away what comes before the start. The fast way is right when both hand the encoder the
// same frames.
TEST_F(RealCommands, PreciseCutSeekingOnItsInputKeepsTheSameFrames)
{
    // A keyframe every 2 s: the seek lands well before 3.3 s.
    const QString clip = out(QStringLiteral("gop2.mp4"));
    test_support::make_video(clip, 12.0, 50);
    for (const auto &[src, has_video] : {std::pair{clip, true}, std::pair{source("tone.mp3"), false}}) {
        const QString ext = has_video ? QStringLiteral(".mp4") : QStringLiteral(".m4a");
        const QString seeking = out(QStringLiteral("seeking") + ext);
        run_ffmpeg_cut_precise(real_runner(), src, seeking, 3.3, 7.9, has_video);
        // The same cut made after decoding from the source's start.
        QStringList decoding = cut_precise_command(QStringLiteral("ffmpeg"), src,
                                                   out(QStringLiteral("decoding") + ext), 3.3, 7.9,
                                                   has_video, {});
        // Moves "-ss" from before the input to behind it, where it makes ffmpeg decode and
        // discard. The value is removed first, while the option still marks its place.
        decoding.removeAt(decoding.indexOf(QStringLiteral("-ss")) + 1);
        decoding.removeOne(QStringLiteral("-ss"));
        // Both insertions use the place right after "-i" and its file, so the value goes in first
        // and the option then pushes it back: "-i", the file, "-ss", "3.300", "-t".
        decoding.insert(decoding.indexOf(QStringLiteral("-i")) + 2, QStringLiteral("3.300"));
        decoding.insert(decoding.indexOf(QStringLiteral("-i")) + 2, QStringLiteral("-ss"));
        QProcess process;
        // start() takes the list by reference, so by the time it reads the arguments takeFirst has
        // already removed the program's name.
        process.start(decoding.takeFirst(), decoding);
        ASSERT_TRUE(process.waitForFinished(-1));
        ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        const QString decoded = out(QStringLiteral("decoding") + ext);

        EXPECT_EQ(test_support::audio_samples(seeking), test_support::audio_samples(decoded));
        // Two empty files would have equal counts as well; this makes sure there is sound to
        // compare.
        EXPECT_GT(test_support::audio_samples(seeking), 0);
        if (has_video) {
            // 7.9 - 3.3 = 4.6 s at 25 frames a second is 115 frames.
            EXPECT_EQ(test_support::video_frames(seeking), 115);
            EXPECT_EQ(test_support::video_frames(decoded), 115);
            // The checksums cover each decoded frame and its time, so a cut shifted by one frame
            // fails even with the right count.
            EXPECT_EQ(test_support::video_framemd5(seeking), test_support::video_framemd5(decoded));
        }
    }
}

// Six seconds at 2.5 s make pieces of 2.5, 2.5 and about 1 s, so three files.
TEST_F(RealCommands, FixedIntervalSegmentsNumberFromOne)
{
    const QString pattern = out(QStringLiteral("seg/Talk_part%05d.mp3"));
    run_ffmpeg_segment_fixed_time(real_runner(), source("tone.mp3"), pattern, 2.5);
    EXPECT_EQ(test_support::file_names(out(QStringLiteral("seg"))),
              (QStringList{QStringLiteral("Talk_part00001.mp3"), QStringLiteral("Talk_part00002.mp3"),
                           QStringLiteral("Talk_part00003.mp3")}));
    EXPECT_NEAR(test_support::media_duration(out(QStringLiteral("seg/Talk_part00001.mp3"))), 2.5, 0.1);

    // Stream copy cuts video at keyframes (one a second here), so only the
    // numbering is exact.
    const QString video = out(QStringLiteral("vseg/clip_part%05d.mp4"));
    // Interval 2 s, from 1 s to 5 s, first number 4.
    run_ffmpeg_segment_fixed_time(real_runner(), source("clip.mkv"), video, 2.0, 1.0, 5.0, 4);
    const QStringList names = test_support::file_names(out(QStringLiteral("vseg")));
    ASSERT_GE(names.size(), 2);
    EXPECT_EQ(names.first(), QStringLiteral("clip_part00004.mp4"));
    // Numbers must run on without a gap: with two pieces the last is 3 + 2 = 5,
    // "clip_part00005.mp4".
    EXPECT_EQ(names.last(), QStringLiteral("clip_part%1.mp4").arg(3 + names.size(), 5, 10, QLatin1Char('0')));
}

TEST_F(RealCommands, BoundarySegmentsAndEscapedPercent)
{
    // "%%" in the pattern is how a "%" in a base name reaches the muxer.
    const QString pattern = out(QStringLiteral("seg/50%% off_part%05d.m4a"));
    // Boundaries at 1.5 and 4 part the six seconds into three pieces, the middle one 4 - 1.5 = 2.5
    // s long.
    run_ffmpeg_segment_times(real_runner(), source("tone.m4a"), pattern, {1.5, 4.0}, 0.0, std::nullopt, 1);
    const QStringList names = test_support::file_names(out(QStringLiteral("seg")));
    EXPECT_EQ(names, (QStringList{QStringLiteral("50% off_part00001.m4a"),
                                  QStringLiteral("50% off_part00002.m4a"),
                                  QStringLiteral("50% off_part00003.m4a")}));
    // The name worked out from the pattern has to match the one the muxer really wrote, with "%%"
    // turned into "%" and the number into 00001.
    EXPECT_EQ(out(QStringLiteral("seg/")) + names.first(), _pattern_to_first_file(pattern));
    EXPECT_NEAR(test_support::media_duration(out(QStringLiteral("seg/50% off_part00002.m4a"))), 2.5, 0.1);
}

} // namespace
