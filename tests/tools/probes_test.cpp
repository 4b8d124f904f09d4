#include "support/printers.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "tools/probes.h"
#include "platform/tool_locator.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::FakeTools;

namespace {

TEST(Probes, ExactArgumentLists)
{
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format": {"duration": "12.5"}})");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("-a b.mp3"));
    EXPECT_EQ(probe_duration_seconds(file), 12.5);

    // Relative paths reach the tool absolute, so "-a b.mp3" is no option.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    probe_stream_types(QStringLiteral("-a b.mp3"));
    QDir::setCurrent(cwd);

    const QStringList head = {fake.ffprobe(), QStringLiteral("-hide_banner"),
                              QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-print_format"), QStringLiteral("json")};
    EXPECT_EQ(fake.calls(),
              (QList<QStringList>{
                  head + QStringList{QStringLiteral("-show_entries"), QStringLiteral("format=duration"), file},
                  head + QStringList{QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                                     QStringLiteral("-show_streams"), file}}));
}

TEST(Probes, DurationOutputs)
{
    EXPECT_EQ(parse_duration_output(QStringLiteral(R"({"format":{"duration":"5.041633"}})")), 5.041633);
    EXPECT_EQ(parse_duration_output(QStringLiteral(R"({"format":{"duration":7}})")), 7.0);

    const char *unusable[] = {
        R"({})", "", R"({"format":{}})", R"({"format":null})", R"({"format":{"duration":"0"}})",
        R"({"format":{"duration":"-1"}})", R"({"format":{"duration":null}})"};
    for (const char *text : unusable) {
        try {
            parse_duration_output(QString::fromLatin1(text));
            ADD_FAILURE() << text;
        } catch (const ToolFailure &failure) {
            EXPECT_EQ(failure.message(), QStringLiteral("无法解析有效时长")) << text;
        }
    }
    for (const char *text : {"{broken", "[1]", " ", R"({"format":{"duration":"N/A"}})",
                             R"({"format":{"duration":true}})", R"({"format":3})"}) {
        EXPECT_THROW(parse_duration_output(QString::fromLatin1(text)), ParseError) << text;
    }
}

TEST(Probes, StreamKindOutputs)
{
    const QString text = QStringLiteral(
        R"({"streams":[{"codec_type":"VIDEO"},{"codec_type":"audio"},null,{"index":3},{"codec_type":""}]})");
    EXPECT_EQ(parse_stream_types_output(text),
              (QSet<QString>{QStringLiteral("video"), QStringLiteral("audio")}));
    EXPECT_TRUE(parse_stream_types_output(QStringLiteral(R"({"streams":null})")).isEmpty());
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

TEST(Probes, FailuresOfTheTool)
{
    FakeTools fake;
    fake.answer("FFPROBE", "EXIT", "1");
    fake.answer("FFPROBE", "STDERR", "x.mp3: No such file or directory\n");
    try {
        probe_duration_seconds(QStringLiteral("/x.mp3"));
        FAIL() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(),
                  QStringLiteral("ffprobe 执行失败（退出码 1）：x.mp3: No such file or directory"));
    }
    EXPECT_TRUE(probe_has_video(QStringLiteral("/x.mp3")));

    fake.answer("FFPROBE", "EXIT", "0");
    fake.answer("FFPROBE", "STDOUT", "{not json");
    EXPECT_THROW(probe_duration_seconds(QStringLiteral("/x.mp3")), ParseError);
    EXPECT_TRUE(probe_has_video(QStringLiteral("/x.mp3")));
}

TEST(Probes, MissingFfprobe)
{
    FakeTools fake;
    QFile::remove(fake.ffprobe());
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(fake.dir()));
    try {
        probe_duration_seconds(QStringLiteral("/x.mp3"));
        ADD_FAILURE() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("找不到 ffprobe"));
    }
    EXPECT_TRUE(probe_has_video(QStringLiteral("/x.mp3")));
    EXPECT_FALSE(platform::has_ffmpeg());
    qputenv("PATH", path);
}

TEST(Probes, RealFfprobeReadsGeneratedMedia)
{
    QTemporaryDir dir;
    const QString audio = dir.filePath(QStringLiteral("中文 tone.mp3"));
    const QString video = dir.filePath(QStringLiteral("clip.mkv"));
    test_support::make_audio(audio, 3.0);
    test_support::make_video(video, 2.0);

    EXPECT_NEAR(probe_duration_seconds(audio), 3.0, 0.1);
    EXPECT_NEAR(probe_duration_seconds(video), 2.0, 0.1);
    EXPECT_EQ(probe_stream_types(audio), QSet<QString>{QStringLiteral("audio")});
    EXPECT_EQ(probe_stream_types(video),
              (QSet<QString>{QStringLiteral("video"), QStringLiteral("audio")}));
    EXPECT_FALSE(probe_has_video(audio));
    EXPECT_TRUE(probe_has_video(video));

    // An mp3 with its cover image is still audio.
    const QString cover = dir.filePath(QStringLiteral("cover.jpg"));
    const QString with_cover = dir.filePath(QStringLiteral("song.mp3"));
    test_support::make_cover_art_mp3(audio, cover, with_cover);
    EXPECT_FALSE(probe_has_video(with_cover));

    try {
        probe_duration_seconds(dir.filePath(QStringLiteral("missing.mp3")));
        FAIL() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("ffprobe 执行失败（退出码 1）：")))
            << qPrintable(failure.message());
        EXPECT_TRUE(failure.message().contains(QStringLiteral("No such file or directory")));
    }
}

} // namespace
