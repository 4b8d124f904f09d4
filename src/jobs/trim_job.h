#pragma once

#include "common/stop_token.h"
#include "jobs/event_channel.h"
#include "jobs/params.h"
#include "split/trim_batch.h"
#include "tools/runner.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mirdavel::jobs {

// The trim-only batch over the parameter values, reporting to the event
// channel; see split::run_trim_batch.
split::TrimBatchResult run_trim_only(const QStringList &sources,
                                     const std::function<ParamSnapshot()> &read_params,
                                     EventChannel &result_queue,
                                     const std::function<void(const QString &)> &open_directory,
                                     StopToken stop = {},
                                     const tools::Runner &runner = tools::real_runner());

} // namespace mirdavel::jobs
