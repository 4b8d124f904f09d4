/*
 * Runs a trim batch by joining the parameter reader, the event channel, the stop token and the
 * tool runner into one file job.
 */
#include "jobs/trim_job.h"

#include "jobs/channel_reporter.h"
#include "jobs/typed_settings.h"

namespace mirdavel::jobs {

split::TrimBatchResult run_trim_only(const QStringList &sources,
                                     const std::function<ParamSnapshot()> &read_params,
                                     EventChannel &result_queue,
                                     const std::function<void(const QString &)> &open_directory,
                                     StopToken stop, const tools::Runner &runner)
{
    // The job holds only a pointer to this reporter, which lives until the batch call returns.
    ChannelReporter reporter(result_queue);
    return split::run_trim_batch(sources, file_job(read_params, &reporter, stop, runner),
                                 open_directory);
}

} // namespace mirdavel::jobs
