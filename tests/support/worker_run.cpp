#include "support/worker_run.h"

#include "support/event_recorder.h"
#include "common/error.h"
#include "jobs/channel_reporter.h"
#include "jobs/typed_settings.h"
#include "tools/real_runner.h"

namespace test_support {

WorkerRun run_as_worker(const QString &source, const mirdavel::jobs::ParamSnapshot &params)
{
    using namespace mirdavel;
    EventRecorder events;
    jobs::JobProgress progress;
    jobs::ChannelReporter reporter(events.channel, &progress);
    const split::FileJob job =
        jobs::file_job([settings = jobs::job_settings(params)] { return settings; }, &reporter, StopToken(),
                       tools::real_runner());
    WorkerRun run;
    try {
        run.outcome = split::process_single_file(source, {}, job);
    } catch (const std::exception &e) {
        run.failure = error_message(e);
    }
    run.logs = events.logs();
    return run;
}

} // namespace test_support
