#pragma once

#include "jobs/params.h"
#include "split/file_processor.h"

#include <QString>
#include <QStringList>

namespace test_support {

// What became of one file cut as a job's worker cuts it, with `params` as
// the window's controls: its outcome, the failure's message (empty when it
// did not fail) and the log lines.
struct WorkerRun {
    mirdavel::split::FileOutcome outcome;
    QString failure;
    QStringList logs;
};

WorkerRun run_as_worker(const QString &source, const mirdavel::jobs::ParamSnapshot &params);

} // namespace test_support
