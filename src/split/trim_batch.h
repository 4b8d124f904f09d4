#pragma once

#include "jobs/event_channel.h"
#include "jobs/params.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>

namespace mirdavel::split {

// Cuts every source once to its trim window (head and tail removed, nothing
// split) into one "trim_output" folder, logging "[OK]" or "[FAIL]" per file.
// Runs after the caller's checks (tools found, notice answered, list not
// empty) and, when asked, opens the output folder with `open_directory`.
// A set `stop` ends the batch before its next file.
struct TrimBatchResult {
    int ok = 0;
    int failed = 0;
    bool stopped = false;
};
TrimBatchResult run_trim_batch(const QStringList &sources,
                               const std::function<jobs::ParamSnapshot()> &read_params,
                               jobs::EventChannel *result_queue,
                               const std::function<void(const QString &)> &open_directory,
                               const std::atomic<bool> *stop = nullptr);

} // namespace mirdavel::split
