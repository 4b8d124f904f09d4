#pragma once

#include "split/file_processor.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mirdavel::split {

// Cuts every source once to its trim window (head and tail removed, nothing
// split) into one "trim_output" folder, logging "[OK]" or "[FAIL]" per file.
// Runs after the caller's checks (tools found, notice answered, list not
// empty) and, when the settings ask for it, opens the output folder with
// `open_directory`. A stop ends the batch before its next file.
struct TrimBatchResult {
    int ok = 0;
    int failed = 0;
    bool stopped = false;
};
TrimBatchResult run_trim_batch(const QStringList &sources, const FileJob &job,
                               const std::function<void(const QString &)> &open_directory);

} // namespace mirdavel::split
