/*
 * Keeps dry runs from creating folders and has real runs report each committed output to the job's
 * folders.
 */
#include "tools/runner.h"

#include "outputs/output_folders.h"
#include "platform/paths.h"

namespace mirdavel::tools {

void Runner::make_dirs(const QString &dir) const
{
    if (!dry())
        platform::make_dirs(dir);
}

FinishedRun JobRunner::run_ffmpeg(const QStringList &args, const RunOutputs &outputs, const MediaClock &clock) const
{
    FinishedRun run = m_inner.run_ffmpeg(args, outputs, clock);
    if (!m_inner.dry()) {
        // The hook refers to the folders, not to this runner, so the folders must outlive the
        // commit.
        run.on_commit([&folders = m_folders](const QString &temporary, const QString &final_path) {
            folders.committed(temporary, final_path);
        });
    }
    return run;
}

} // namespace mirdavel::tools
