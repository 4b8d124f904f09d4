#include "support/printers.h"

#include "support/conditions.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"

#include "jobs/job_engine.h"
#include "jobs/typed_settings.h"
#include "platform/tool_registry.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace mirdavel;
using test_support::EventRecorder;

// The runs that several files share (the trim batch's copies, fast mode's
// fixed-seconds segment runs) end as one: a stop while one works lets it
// end, every file written whole; a stop at once ends it and leaves none of
// its files. The stand-in tools hold the run until the test lets it go.
namespace {

enum class SharedRun { TrimCopies, Segments };

struct StopCase {
    const char *name;
    SharedRun run;
    bool at_once;
    // The shared run fails once it is let go (its third file maps input
    // "2"): a stop that came first lets none of its files run again alone.
    bool fails;
    QStringList files;
    // Each file's line, "%1" its name without the extension.
    QString line;
};

void PrintTo(const StopCase &c, std::ostream *os) { *os << c.name; }

class SharedRunStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(SharedRunStop, AStopLetsTheRunEndAndAStopAtOnceEndsIt)
{
    const StopCase &c = GetParam();
    const bool trim = c.run == SharedRun::TrimCopies;
    QTemporaryDir dir;
    test_support::FakeTools fake;
    const QString release = dir.filePath(QStringLiteral("release"));
    const test_support::TouchOnExit let_go{release};
    // A trim probes each file's length; fast mode's fixed seconds need none.
    if (trim)
        fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"6"}})");
    fake.answer("FFMPEG", "WRITE_FILES", "@outputs");
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    if (c.fails)
        fake.answer("FFMPEG", "FAIL_IF_ARG", "2");
    QStringList sources;
    for (const char *name : {"a", "b", "c"}) {
        sources << dir.filePath(QString::fromUtf8(name) + QStringLiteral(".mp3"));
        QFile file(sources.last());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    jobs::ParamSnapshot params;
    params.open_folder_var = 0;
    if (!trim) {
        params.seconds_entry = QStringLiteral("2");
        params.split_method = split::SplitMethod::FixedSeconds;
        params.fast_mode_var = 1;
        params.piece_tags_var = 0;
    }
    jobs::EngineHooks hooks;
    hooks.source_items = [sources] { return sources; };
    hooks.post_to_ui = [](int, std::function<void()> work) { work(); };
    hooks.reset_ui = [] {};
    hooks.open_directory = [](const QString &) {};
    EventRecorder recorder;
    jobs::JobEngine engine(recorder.channel, hooks);
    ASSERT_TRUE(engine.start(jobs::job_settings(params), 1,
                             trim ? jobs::JobKind::TrimOnly : jobs::JobKind::Split));
    const QString out = dir.filePath(trim ? QStringLiteral("trim_output") : QStringLiteral("split_output"));
    // Every file's output (of a segment run: its first piece) is being
    // written.
    ASSERT_TRUE(test_support::wait_for([&] { return test_support::temporary_files(out).size() == 3; }));
    engine.stop_processing();
    if (c.at_once)
        engine.stop_at_once();
    else
        test_support::touch_file(release);
    ASSERT_TRUE(recorder.wait_until([&] { return recorder.statuses().contains(QStringLiteral("已停止")); }));
    ASSERT_TRUE(engine.wait_for_threads(60000));
    const QStringList logs = recorder.logs();
    for (const char *name : {"a", "b", "c"})
        EXPECT_TRUE(logs.contains(c.line.arg(QString::fromUtf8(name)))) << qPrintable(logs.join(u'\n'));
    // The folder may hold a set's own record beside its pieces.
    QStringList pieces = test_support::file_names(out).filter(trim ? QStringLiteral("_trim.") : QStringLiteral("_part"));
    pieces.sort();
    EXPECT_EQ(pieces, c.files);
    EXPECT_EQ(test_support::temporary_files(out), QStringList());
    // One run: no file was cut again on its own.
    const QList<QStringList> calls = fake.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [&](const QStringList &call) { return call.first() == fake.ffmpeg(); }),
              1);
    platform::allow_tool_starts();
}

INSTANTIATE_TEST_SUITE_P(
    SharedRuns, SharedRunStop,
    ::testing::Values(
        StopCase{"TrimCopiesStop", SharedRun::TrimCopies, false, false,
                 {QStringLiteral("a_trim.mp3"), QStringLiteral("b_trim.mp3"), QStringLiteral("c_trim.mp3")},
                 QStringLiteral("[OK] %1.mp3 -> %1_trim.mp3")},
        StopCase{"TrimCopiesStopAtOnce", SharedRun::TrimCopies, true, false, {},
                 QStringLiteral("已停止 [%1.mp3]: 已写入 0 个片段（共 1 段）")},
        StopCase{"TrimCopiesStopThenTheRunFails", SharedRun::TrimCopies, false, true, {},
                 QStringLiteral("已停止 [%1.mp3]: 已写入 0 个片段（共 1 段）")},
        StopCase{"SegmentsStop", SharedRun::Segments, false, false,
                 {QStringLiteral("a_part00001.mp3"), QStringLiteral("b_part00001.mp3"),
                  QStringLiteral("c_part00001.mp3")},
                 QStringLiteral("成功处理: %1.mp3")},
        StopCase{"SegmentsStopAtOnce", SharedRun::Segments, true, false, {},
                 QStringLiteral("已停止 [%1.mp3]: 已写入 0 个片段")},
        StopCase{"SegmentsStopThenTheRunFails", SharedRun::Segments, false, true, {},
                 QStringLiteral("已停止 [%1.mp3]: 已写入 0 个片段")}),
    [](const ::testing::TestParamInfo<StopCase> &info) { return std::string(info.param.name); });

} // namespace
