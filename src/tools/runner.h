#pragma once

#include "outputs/run_outputs.h"
#include "tools/finished_run.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mirdavel::outputs {
class OutputFolders;
}

namespace mirdavel::tools {

// What a run writes, under its final names: the output folders' own words.
using outputs::RunOutputs;

// Told, while a run works, how many seconds of media it has written past
// its start position (ffmpeg's "-progress" report as it comes; below zero
// when what it read so far lies before the start).
using MediaClock = std::function<void(double seconds)>;

// Where media-writing work goes. The real runner runs ffmpeg; a dry run
// hands each command to a sink instead and creates nothing. Probes write
// nothing and always run for real. What a run writes waits under
// temporary names (outputs::PendingOutputs) for its commit, and what else
// is written, renamed, trashed or locked in an output folder goes through
// outputs::OutputFolder.
class Runner {
public:
    virtual ~Runner() = default;

    // Creates a destination folder with its missing parents before a run;
    // nothing for a dry run.
    void make_dirs(const QString &dir) const;
    // Runs a media-writing ffmpeg command that writes `outputs`; a failure
    // throws. The real runner has ffmpeg write under fresh, unpredictable
    // temporary names in the destination folder and asks it for its
    // report; nothing reaches a final name before commit(). A failed run,
    // or one ended by platform::kill_running_tools() (or end_all_runs_now()),
    // leaves none of its files behind. `clock`, when given, is told how far
    // the run has got while it works (never by a dry run).
    virtual FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                                   const MediaClock &clock = {}) const = 0;
    // True when the commands are only shown: nothing is written to read back.
    virtual bool dry() const { return false; }
};

// The runner of one job: it hands every run to `inner`, and tells the
// job's output folders of each output as it takes its final name, so that
// the names they keep stay true.
class JobRunner final : public Runner {
public:
    JobRunner(const Runner &inner, const outputs::OutputFolders &folders) : m_inner(inner), m_folders(folders) {}

    FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                           const MediaClock &clock = {}) const override;
    bool dry() const override { return m_inner.dry(); }

private:
    const Runner &m_inner;
    const outputs::OutputFolders &m_folders;
};

} // namespace mirdavel::tools
