/*
 * Pins how the text that ffprobe and ffmpeg print is turned into values, using literal samples so
 * that neither tool has to run. The probe tests take JSON and separate three outcomes: a value, an
 * empty result, and an exception. The report tests cover the segment list, the progress stream and
 * the log of a finished run, where a missing fact comes back as nullopt and not as an error. Only
 * the progress reader keeps state between calls; the other functions are handed their whole text
 * at once.
 */
#include "support/printers.h"
#include "common/error.h"
#include "tools/probes.h"
#include "tools/run_report.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;

namespace {

TEST(Probes, DurationOutputs)
{
    // The duration may be a JSON string or a plain number. Exact comparison holds because the text
    // and the literal round to the same double.
    EXPECT_EQ(parse_duration_output(QStringLiteral(R"({"format":{"duration":"5.041633"}})")), 5.041633);
    EXPECT_EQ(parse_duration_output(QStringLiteral(R"({"format":{"duration":7}})")), 7.0);

    // Well-formed answers with no positive duration: the field or its parent is missing or null,
    // or the value is zero or negative. These raise ToolFailure with a fixed message, unlike the
    // malformed ones further down.
    const char *unusable[] = {
        R"({})", "", R"({"format":{}})", R"({"format":null})", R"({"format":{"duration":"0"}})",
        R"({"format":{"duration":"-1"}})", R"({"format":{"duration":null}})"};
    for (const char *text : unusable) {
        // A plain EXPECT_THROW could not look at the message, hence the catch. ADD_FAILURE is
        // reached only when the call returns normally.
        try {
            parse_duration_output(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const ToolFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("无法解析有效时长")) << text;
        }
    }
    // Broken JSON and values of the wrong shape, such as an array at the top, "N/A" or a boolean,
    // raise ParseError instead.
    for (const char *text : {"{broken", "[1]", " ", R"({"format":{"duration":"N/A"}})",
                             R"({"format":{"duration":true}})", R"({"format":3})"}) {
        EXPECT_THROW(parse_duration_output(QString::fromLatin1(text)), ParseError) << text;
    }
}

TEST(Probes, StreamKindOutputs)
{
    // Kinds are lowercased, so VIDEO comes back as video. A null entry or one without codec_type
    // is skipped and does not spoil the rest.
    const QString text = QStringLiteral(
        R"({"streams":[{"codec_type":"VIDEO"},{"codec_type":"audio"},null,{"index":3},{"codec_type":""}]})");
    EXPECT_EQ(parse_stream_types_output(text),
              (QSet<QString>{QStringLiteral("video"), QStringLiteral("audio")}));
    EXPECT_TRUE(parse_stream_types_output(QStringLiteral(R"({"streams":null})")).isEmpty());
    // A cover picture is reported as a video stream with attached_pic set to 1. It must not count,
    // or a song with artwork would pass for a video.
    const QString cover = QStringLiteral(
        R"({"streams":[{"codec_type":"audio","disposition":{"attached_pic":0}},)"
        R"({"codec_type":"video","disposition":{"attached_pic":1}}]})");
    EXPECT_EQ(parse_stream_types_output(cover), QSet<QString>{QStringLiteral("audio")});
    EXPECT_TRUE(parse_stream_types_output(QString()).isEmpty());
    EXPECT_THROW(parse_stream_types_output(QStringLiteral("not json")), ParseError);
}

// The chapter list's text track and the timecode track are left out of
// copies; a text track that is a subtitle and camera telemetry stay.
TEST(Probes, SideTrackOutputs)
{
    // Type and tag decide together: "text" is picked at index 4 as data but not at index 1 as a
    // subtitle. The last entry matches too but has no index, so there is nothing to return for it.
    const QString text = QStringLiteral(
        R"({"streams":[{"index":0,"codec_type":"video","codec_tag_string":"avc1"},)"
        R"({"index":1,"codec_type":"subtitle","codec_tag_string":"text"},)"
        R"({"index":2,"codec_type":"data","codec_tag_string":"tmcd"},)"
        R"({"index":3,"codec_type":"data","codec_tag_string":"gpmd"},)"
        R"({"index":4,"codec_type":"data","codec_tag_string":"text"},null,)"
        R"({"codec_type":"data","codec_tag_string":"text"}]})");
    EXPECT_EQ(parse_side_tracks_output(text), (std::vector<int>{2, 4}));
    EXPECT_TRUE(parse_side_tracks_output(QStringLiteral(R"({"streams":null})")).empty());
    EXPECT_THROW(parse_side_tracks_output(QStringLiteral("not json")), ParseError);
}

// The frames of the first packets: the shortest frame of any stream, the
// delay of the first packet (samples to skip) at its stream's rate, and the
// first audio rate.
TEST(Probes, FrameOutputs)
{
    // The skip of 1105 samples at 44100 Hz gives a lead-in of about 0.02506 seconds. The
    // comparison allows a tiny error because this value is divided, not read.
    const FrameFacts mp3 = parse_frame_output(QStringLiteral(
        R"({"packets":[{"stream_index":0,"duration_time":"0.026122","side_data_list":[{"skip_samples":1105}]},)"
        R"({"stream_index":0,"duration_time":"0.026122"}],"streams":[{"index":0,"sample_rate":"44100"}]})"));
    EXPECT_EQ(mp3.frame_seconds, 0.026122);
    EXPECT_NEAR(mp3.lead_in_seconds, 1105.0 / 44100.0, 1e-12);
    EXPECT_EQ(mp3.sample_rate, 44100);

    // The audio packets of 0.02322 s are shorter than the video's 0.04 s and set the frame length.
    // The skip of 1024 sits on the second packet of stream 1, so it adds no lead-in.
    const FrameFacts video = parse_frame_output(QStringLiteral(
        R"({"packets":[{"stream_index":0,"duration_time":"0.040000"},{"stream_index":1,"duration_time":"0.023220"},)"
        R"({"stream_index":1,"duration_time":"0.023220","side_data_list":[{"skip_samples":1024}]}],)"
        R"("streams":[{"index":0},{"index":1,"sample_rate":"48000"}]})"));
    EXPECT_EQ(video.frame_seconds, 0.02322);
    EXPECT_EQ(video.lead_in_seconds, 0.0); // only a stream's first packet says it
    EXPECT_EQ(video.sample_rate, 48000);

    // Without packets the frame length is unknown, hence nullopt, while the lead-in is simply
    // zero.
    const FrameFacts none = parse_frame_output(QStringLiteral(R"({"packets":[]})"));
    EXPECT_EQ(none.frame_seconds, std::nullopt);
    EXPECT_EQ(none.lead_in_seconds, 0.0);
    EXPECT_THROW(parse_frame_output(QStringLiteral("not json")), ParseError);
}

// The segment muxer's list as ffmpeg 5.1 writes it: a name with a comma, a
// quote or a line break in quotes, its quotes doubled.
TEST(RunReports, SegmentListEntries)
{
    // A line break inside quotes belongs to the name, even as CR LF, while the CR after 6.5 is
    // part of the line end and is dropped. The line without fields and the one whose quote never
    // closes give no piece, so six entries yield four.
    const QString list = QStringLiteral("plain_000.mp3,0.000000,2.011429\n"
                                        "\"a\"\"b,c001.mp3\",2.011429,4.022857\n"
                                        "\"line\nbreak_002.mp3\",4.022857,6.008163\n"
                                        "\"cr\r\nlf_003.mp3\",6.008163,6.5\r\n"
                                        "broken line\n"
                                        "\"unclosed.mp3,1,2\n");
    const std::vector<RunReport::Piece> pieces = segment_list_entries(list);
    // This has to stop the test on a mismatch, since the loop below indexes three fixed tables of
    // four by the number of pieces.
    ASSERT_EQ(pieces.size(), 4U);
    const QStringList names = {QStringLiteral("plain_000.mp3"), QStringLiteral("a\"b,c001.mp3"),
                               QStringLiteral("line\nbreak_002.mp3"), QStringLiteral("cr\r\nlf_003.mp3")};
    const double starts[] = {0.0, 2.011429, 4.022857, 6.008163};
    const double ends[] = {2.011429, 4.022857, 6.008163, 6.5};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].path, names[static_cast<qsizetype>(i)]);
        EXPECT_EQ(pieces[i].start, starts[i]);
        EXPECT_EQ(pieces[i].end, ends[i]);
    }
    EXPECT_TRUE(segment_list_entries(QString()).empty());
}

// ffmpeg's "-progress" report read as it arrives: each case is the
// chunks as the pipe gave them, and what each chunk completed.
struct LiveReportCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    std::vector<QByteArray> chunks;
    // Holds one entry per chunk, nullopt where the chunk completed no usable time.
    std::vector<std::optional<double>> times;
};

// GoogleTest finds this by argument lookup and shows the case name in place of a dump of the
// chunks.
void PrintTo(const LiveReportCase &c, std::ostream *os) { *os << c.name; }

class LiveReports : public ::testing::TestWithParam<LiveReportCase> {};

TEST_P(LiveReports, ChunksGiveTheTimesTheyComplete)
{
    // One reader takes all chunks of a case, since it has to remember an unfinished line from one
    // read to the next.
    ProgressReader reader;
    std::vector<std::optional<double>> times;
    for (const QByteArray &chunk : GetParam().chunks)
        times.push_back(reader.read(chunk));
    EXPECT_EQ(times, GetParam().times);
}

const std::optional<double> NONE;

// Times are microseconds divided by a million, so "12" followed by "5000" gives 0.125. A time
// counts once its line ends, without waiting for the progress line, and the last one in a chunk
// wins: 500000 then 1000000 gives 1.0. In the overlong case the 300 bytes have no line end, so
// 7000000 is still the tail of that line and is dropped with it; 8000000 starts a fresh line and
// is read again.
INSTANTIATE_TEST_SUITE_P(
    Table, LiveReports,
    ::testing::Values(
        LiveReportCase{"whole_block",
                       {"frame=10\nout_time_us=1500000\nout_time=00:00:01.500000\nprogress=continue\n"},
                       {1.5}},
        LiveReportCase{"last_of_two_blocks",
                       {"out_time_us=500000\nprogress=continue\nout_time_us=1000000\nprogress=continue\n"},
                       {1.0}},
        LiveReportCase{"split_in_the_key", {"out_ti", "me_us=2000000\n"}, {NONE, 2.0}},
        LiveReportCase{"split_in_the_number", {"out_time_us=25", "00000\n"}, {NONE, 2.5}},
        LiveReportCase{"line_end_comes_alone", {"out_time_us=3000000", "\n", "out_time_us=4000000\n"},
                       {NONE, 3.0, 4.0}},
        LiveReportCase{"split_over_three_chunks", {"out_", "time_us=12", "5000\nprogress=end\n"},
                       {NONE, NONE, 0.125}},
        LiveReportCase{"windows_line_ends", {"out_time_us=6000000\r", "\nprogress=end\r\n"}, {NONE, 6.0}},
        LiveReportCase{"not_yet_known", {"out_time_us=N/A\nprogress=continue\n"}, {NONE}},
        LiveReportCase{"before_the_start", {"out_time_us=-46440\n"}, {-0.04644}},
        LiveReportCase{"other_keys_only", {"out_time_ms=1000000\ntotal_size=48\n"}, {NONE}},
        LiveReportCase{"overlong_line_is_no_report",
                       {QByteArray(300, 'x'), "out_time_us=7000000\n", "out_time_us=8000000\n"},
                       {NONE, NONE, 8.0}}),
    [](const ::testing::TestParamInfo<LiveReportCase> &info) { return std::string(info.param.name); });

// What ffmpeg 5.1 writes at "-loglevel warning" on sources cut to half.
TEST(RunReports, MuxedPacketsOfEachOutput)
{
    // The input's total ends in "demuxed" and must not be taken for an output's. The first path
    // holds a space and parentheses of its own, so a heading cannot be cut at its first bracket.
    const QString statistics = QStringLiteral(
        "Input file #0 (/m/in.mkv):\n  Input stream #0:0 (video): 50 packets read (900 bytes); \n"
        "  Total: 50 packets (900 bytes) demuxed\n"
        "Output file #0 (/m/a (1).mkv):\n  Output stream #0:0 (video): 250 packets muxed (1000 bytes); \n"
        "  Output stream #0:1 (audio): 431 packets muxed (1000 bytes); \n"
        "  Total: 681 packets (2000 bytes) muxed\r\n"
        "Output file #1 (/m/b.mkv):\n  Total: 0 packets (0 bytes) muxed\n"
        "Output file #2 (/m/c.mkv):\n"
        "[AVIOContext @ 0x5] Statistics: 160958 bytes written, 0 seeks, 1 writeouts\n"
        "Output file #3 (/m/d.mkv):\n  Total: 7 packets (70 bytes) muxed\n");
    // An output without a total of its own has none: the next output's
    // total is that output's.
    const QStringList outputs = {QStringLiteral("/m/a (1).mkv"), QStringLiteral("/m/b.mkv"),
                                 QStringLiteral("/m/c.mkv"), QStringLiteral("/m/d.mkv"), QStringLiteral("/m/e.mkv")};
    // Entry i answers for outputs[i]. Zero means a total was printed and nothing was written;
    // nullopt means no total is known, as for c.mkv, which has only an AVIOContext line, and
    // e.mkv, which has no heading.
    const std::vector<std::optional<std::int64_t>> expected = {681, 0, std::nullopt, 7, std::nullopt};
    EXPECT_EQ(muxed_packets(statistics, outputs), expected);
    const std::vector<std::optional<std::int64_t>> bytes = {2000, 0, std::nullopt, 70, std::nullopt};
    // Bytes come from the same total lines. In the check after this one b.mkv is asked for alone
    // and so stands at position 0, but its heading says #1; path and number must both agree.
    EXPECT_EQ(muxed_bytes(statistics, outputs), bytes);
    // Another output's heading is no statistics of this one.
    EXPECT_EQ(muxed_packets(statistics, {QStringLiteral("/m/b.mkv")}),
              std::vector<std::optional<std::int64_t>>{std::nullopt});
    // With no log at all there is still one entry per output, so callers can index the result by
    // output.
    EXPECT_EQ(muxed_packets(std::nullopt, {QStringLiteral("/m/a.mkv")}),
              std::vector<std::optional<std::int64_t>>{std::nullopt});
}

TEST(RunReports, SourceCutShort)
{
    // The bracketed prefix with its changing address is stripped, leaving only the message.
    EXPECT_EQ(source_cut_short(QStringLiteral("[mp3 @ 0x5643] filesize and duration do not match (growing file?)\n")),
              QStringLiteral("filesize and duration do not match (growing file?)"));
    // The corrupt packet lines come first but are not what is returned; the "partial file" line
    // is.
    EXPECT_EQ(source_cut_short(QStringLiteral("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x563d] Packet corrupt (stream = 0, dts = 1294336).\n"
                                              "half.m4a: corrupt input packet in stream 0\n"
                                              "[mov,mp4,m4a,3gp,3g2,mj2 @ 0x563d] stream 0, offset 0x40cbe: partial file\n")),
              QStringLiteral("stream 0, offset 0x40cbe: partial file"));
    // A recording cut off by a crash says so too, and holds all it has.
    EXPECT_EQ(source_cut_short(QStringLiteral("[matroska,webm @ 0x55d3] File ended prematurely\n")), std::nullopt);
    EXPECT_EQ(source_cut_short(std::nullopt), std::nullopt);
}

} // namespace
