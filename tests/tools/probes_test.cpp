#include "support/printers.h"
#include "support/chapter_media.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "tools/chapters.h"
#include "tools/probes.h"
#include "platform/tool_locator.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::tools;
using test_support::FakeTools;

namespace {

TEST(Probes, ExactArgumentLists)
{
    FakeTools fake;
    // The duration arrives as a JSON string, "12.5", and must come back as a number. 12.5 has an
    // exact binary form, so plain equality is enough.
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
    // Comparing the whole list also fixes the order of the calls and rules out extra ones. The
    // second call was given a bare name, yet must end in the same absolute path as the first.
    EXPECT_EQ(fake.calls(),
              (QList<QStringList>{
                  head + QStringList{QStringLiteral("-show_entries"), QStringLiteral("format=duration"), file},
                  head + QStringList{QStringLiteral("-show_entries"), QStringLiteral("stream=codec_type"),
                                     QStringLiteral("-show_streams"), file}}));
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
        // The text after the colon is the tool's standard error without its trailing newline.
        EXPECT_EQ(failure.message(),
                  QStringLiteral("ffprobe 执行失败（退出码 1）：x.mp3: No such file or directory"));
    }
    // A failed probe counts as "has video": the caller gets true, not an exception.
    EXPECT_TRUE(probe_has_video(QStringLiteral("/x.mp3")));

    // Answers last from call to call, so the exit code goes back to 0 here; otherwise the run
    // itself would fail and the broken JSON would not be what is tested.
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
        // ADD_FAILURE() carries on where FAIL() would return from the test and leave PATH changed.
        ADD_FAILURE() << "no failure";
    } catch (const ToolFailure &failure) {
        EXPECT_EQ(failure.message(), QStringLiteral("找不到 ffprobe"));
    }
    EXPECT_TRUE(probe_has_video(QStringLiteral("/x.mp3")));
    // False although only ffprobe was removed.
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

    // MP3 sound is stored in whole frames with encoder padding, so the length may miss the
    // requested one slightly: 2.9 to 3.1 passes.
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
    // ffprobe lists an embedded cover as a video stream, so the codec type alone would give true
    // here.
    EXPECT_FALSE(probe_has_video(with_cover));

    try {
        probe_duration_seconds(dir.filePath(QStringLiteral("missing.mp3")));
        FAIL() << "no failure";
    } catch (const ToolFailure &failure) {
        // Only the start is compared, as the rest holds the temporary path. A missing file gets no
        // "not media" line before this text, unlike the files of the next test.
        EXPECT_TRUE(failure.message().startsWith(QStringLiteral("ffprobe 执行失败（退出码 1）：")))
            << qPrintable(failure.message());
        EXPECT_TRUE(failure.message().contains(QStringLiteral("No such file or directory")));
    }
}

// A file ffprobe cannot open as media (cut short near its start, a sheet,
// words under a media name): each probe says so in the user's words first,
// on a line of their own, and ffprobe's own message after them as it was.
TEST(Probes, AFileThatIsNoMediaIsNamedInWordsFirst)
{
    QTemporaryDir dir;
    const QString cut_short = dir.filePath(QStringLiteral("cut short.mp3"));
    test_support::make_audio(cut_short, 3.0);
    // Keeps the first 100 bytes, so the file begins as the real mp3 did but lacks nearly all of
    // its sound.
    QFile(cut_short).resize(100);
    const QString sheet = dir.filePath(QStringLiteral("album.cue"));
    const QString words = dir.filePath(QStringLiteral("words.wav"));
    // Both files get the same cue sheet text, so words.wav claims to be media by its name alone.
    for (const QString &text : {sheet, words}) {
        QFile file(text);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("FILE \"album.flac\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n");
    }
    const QString said = QStringLiteral("无法读取这个文件：它不是媒体文件，或已损坏\nffprobe 执行失败（退出码 1）：");
    for (const QString &file : {cut_short, sheet, words}) {
        try {
            probe_duration_seconds(file);
            ADD_FAILURE() << qPrintable(file) << ": no failure";
        } catch (const ToolFailure &failure) {
            EXPECT_TRUE(failure.message().startsWith(said)) << qPrintable(failure.message());
            EXPECT_TRUE(failure.message().contains(file + QStringLiteral(": "))) << qPrintable(failure.message());
        }
        EXPECT_THROW(probe_stream_types(file), ToolFailure) << qPrintable(file);
        // Outside any try block, so a throw would fail the test: the duration must stay empty and
        // the same two-line text arrive in duration_failure.
        const MediaFacts facts = probe_media(file);
        EXPECT_FALSE(facts.duration);
        EXPECT_TRUE(facts.duration_failure.startsWith(said)) << qPrintable(facts.duration_failure);
    }
}

TEST(Chapters, ReadsWhatFfmpegWroteIntoEachContainer)
{
    QTemporaryDir dir;
    // Built from the same marks that make_chaptered() writes below, so titles and times must
    // survive the trip through each container.
    std::vector<Chapter> expected;
    for (const test_support::ChapterMark &mark : test_support::sample_chapters())
        expected.push_back({mark.start, mark.end, mark.title});
    for (const char *name : {"book.m4a", "book.m4b", "film.mp4", "film.mkv"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        test_support::make_chaptered(path, 9.0, test_support::sample_chapters());
        EXPECT_EQ(probe_chapters(path), expected) << name;
    }
}

} // namespace
