#pragma once

#include "jobs/params.h"
#include "split/file_processor.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace test_support {

// What became of one file cut as a job's worker cuts it, with `params` as
// the window's controls and `listed` as what the job's lister read of it:
// its outcome, the failure's message (empty when it did not fail) and the
// log lines.
struct WorkerRun {
    mirdavel::split::FileOutcome outcome;
    QString failure;
    QStringList logs;
};

WorkerRun run_as_worker(const QString &source, const mirdavel::jobs::ParamSnapshot &params,
                        const mirdavel::split::ListedSource &listed = {});

class FakeTools;

// A cut whose stand-in ffmpeg holds its run until the stop at once kills
// it: `cut` runs on a thread of its own, and the tools are allowed to start
// again once it returned. Its outcome, and the failure's message (empty
// when it did not fail).
struct EndedCut {
    mirdavel::split::FileOutcome outcome;
    QString failure;
};
EndedCut cut_ended_at_once(FakeTools &fake, const QString &dir,
                           const std::function<mirdavel::split::FileOutcome()> &cut);

} // namespace test_support
