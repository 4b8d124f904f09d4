/*
 * Runs a cut outside the window and gathers its outcome or failure message in a plain struct for
 * tests to check. One function cuts on the calling thread with the real runner; the other cuts on
 * a second thread and kills the tool midway. Both turn a std::exception into text, so a failing
 * cut does not end the test.
 */
#include "support/worker_run.h"

#include "support/conditions.h"
#include "support/event_recorder.h"
#include "support/fake_tools.h"
#include "support/media.h"
#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "jobs/typed_settings.h"
#include "platform/tool_registry.h"
#include "tools/real_runner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <thread>

namespace test_support {

WorkerRun run_as_worker(const QString &source, const mirdavel::jobs::ParamSnapshot &params,
                        const mirdavel::split::ListedSource &listed)
{
    using namespace mirdavel;
    EventRecorder events;
    jobs::JobProgress progress;
    jobs::ChannelReporter reporter(events.channel, &progress);
    // The settings are worked out once, in the capture, so each call of the lambda returns the
    // same ones.
    const split::FileJob job =
        jobs::file_job([settings = jobs::job_settings(params)] { return settings; }, &reporter, StopToken(),
                       tools::real_runner());
    WorkerRun run;
    try {
        run.outcome = split::process_single_file(source, listed, job);
    } catch (const std::exception &e) {
        run.failure = error_message(e);
    }
    run.logs = events.logs();
    return run;
}

EndedCut cut_ended_at_once(FakeTools &fake, const QString &dir,
                           const std::function<mirdavel::split::FileOutcome()> &cut)
{
    const QString started = QDir(dir).filePath(QStringLiteral("started"));
    const QString release = QDir(dir).filePath(QStringLiteral("release"));
    fake.answer("FFMPEG", "STARTED_FILE", QFile::encodeName(started));
    fake.answer("FFMPEG", "WAIT_FOR_FILE", QFile::encodeName(release));
    EndedCut ended;
    // An exception leaving a thread's function would terminate the process, so it is caught here
    // and kept as text.
    std::thread cutting([&] {
        try {
            ended.outcome = cut();
        } catch (const std::exception &e) {
            ended.failure = mirdavel::error_message(e);
        }
    });
    // Waiting for the started file makes the kill hit a tool that is already running.
    const bool running = wait_for([&] { return QFileInfo::exists(started); });
    mirdavel::platform::kill_running_tools();
    // Joining before starts are allowed again keeps the cut from launching another tool after the
    // kill, and completes its writes to ended.
    cutting.join();
    mirdavel::platform::allow_tool_starts();
    touch_file(release); // later runs wait for nothing
    if (!running)
        ended.failure = QStringLiteral("the stand-in ffmpeg never started");
    return ended;
}

} // namespace test_support
