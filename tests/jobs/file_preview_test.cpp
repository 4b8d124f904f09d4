/*
 * Checks that a waveform which failed because its ffmpeg was ended is not handed out again for the
 * same file. Each run asks one preview for the same file twice: first with the tool refused or
 * ended, then with tool starts allowed again. A fake ffmpeg is steered through two marker files,
 * and the results gather in a locked list whose length the test polls to know when each request
 * has been answered.
 */
#include "support/conditions.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "jobs/file_preview.h"
#include "jobs/params.h"
#include "jobs/typed_settings.h"
#include "platform/tool_registry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <vector>

using namespace mirdavel;
using namespace mirdavel::jobs;
using test_support::FakeTools;

namespace {

// The waveforms a preview sent, as they came.
class Waveforms {
public:
    PreviewSinks sinks()
    {
        return {[](std::uint64_t, const split::FilePlan &) {},
                [this](const WaveformResult &result) {
                    std::lock_guard lock(m_mutex);
                    m_results.push_back(result);
                }};
    }
    std::size_t count()
    {
        std::lock_guard lock(m_mutex);
        return m_results.size();
    }
    // Returns a copy made under the lock, so the caller's value survives a later push that moves
    // the vector's storage.
    WaveformResult at(std::size_t k)
    {
        std::lock_guard lock(m_mutex);
        return m_results.at(k);
    }

private:
    std::mutex m_mutex;
    std::vector<WaveformResult> m_results;
};

// How the waveform's ffmpeg is ended: refused before it starts, or ended
// while it runs.
struct EndedTool {
    const char *name;
    bool while_running;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as raw bytes.
void PrintTo(const EndedTool &c, std::ostream *os)
{
    *os << c.name;
}

class EndedPreviewTool : public ::testing::TestWithParam<EndedTool> {
protected:
    // The fake ffmpeg takes words of the waveform's command for outputs
    // and writes them where it runs: here, not in the build's folder.
    void SetUp() override
    {
        m_folder = QDir::currentPath();
        QDir::setCurrent(tmp.path());
    }
    void TearDown() override
    {
        // Runs even when an ASSERT has left the test early, so the ban on tool starts does not
        // carry over to later tests.
        platform::allow_tool_starts();
        QDir::setCurrent(m_folder);
    }
    QTemporaryDir tmp;

private:
    QString m_folder;
};

// A waveform that failed only because its tool was ended is not kept: the
// file asked again is decoded.
TEST_P(EndedPreviewTool, IsNotKeptAsTheFilesWaveform)
{
    FakeTools fake;
    fake.answer("FFPROBE", "STDOUT", R"({"format":{"duration":"4"},"streams":[{"codec_type":"audio"}]})");
    fake.answer("FFMPEG", "STDOUT", QByteArray(8000, 'A'));
    const QString started = tmp.filePath(QStringLiteral("started"));
    const QString gate = tmp.filePath(QStringLiteral("gate"));
    const test_support::TouchOnExit let_go{gate};
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(gate));
    const QString file = test_support::touch_file(tmp.filePath(QStringLiteral("Talk.mp3")));
    const JobSettings settings = job_settings(ParamSnapshot());

    // Must be declared before the preview: its sink captures this object's address, and locals are
    // destroyed in reverse order.
    Waveforms sent;
    FilePreview preview(sent.sinks());
    if (!GetParam().while_running)
        platform::kill_running_tools();
    preview.preview(file, settings);
    if (GetParam().while_running) {
        // The marker shows that ffmpeg has begun; ending tools sooner could turn this case into
        // the refused one.
        ASSERT_TRUE(test_support::wait_for([&] { return QFile::exists(started); }));
        platform::kill_running_tools();
    }
    ASSERT_TRUE(test_support::wait_for([&] { return sent.count() == 1; }));
    EXPECT_EQ(sent.at(0).waveform, nullptr);
    EXPECT_FALSE(sent.at(0).error.isEmpty());

    platform::allow_tool_starts();
    // The second run waits for this file too, in both cases.
    QFile(gate).open(QIODevice::WriteOnly);
    preview.preview(file, settings);
    ASSERT_TRUE(test_support::wait_for([&] { return sent.count() == 2; }));
    EXPECT_TRUE(sent.at(1).error.isEmpty()) << qPrintable(sent.at(1).error);
    ASSERT_NE(sent.at(1).waveform, nullptr);
    EXPECT_FALSE(sent.at(1).waveform->peaks.empty());
}

// The last argument names the runs, as in
// Preview/EndedPreviewTool.IsNotKeptAsTheFilesWaveform/EndedWhileItRuns, so each name must be
// unique and a valid test name.
INSTANTIATE_TEST_SUITE_P(Preview, EndedPreviewTool,
                         ::testing::Values(EndedTool{"RefusedBeforeItStarts", false},
                                           EndedTool{"EndedWhileItRuns", true}),
                         [](const ::testing::TestParamInfo<EndedTool> &info) { return info.param.name; });

} // namespace
