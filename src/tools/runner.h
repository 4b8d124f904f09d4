#pragma once

#include "tools/finished_run.h"
#include "tools/run_outputs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace mirdavel::tools {

// Told, while a run works, how many seconds of media it has written past
// its start position (ffmpeg's "-progress" report as it comes; below zero
// when what it read so far lies before the start).
using MediaClock = std::function<void(double seconds)>;

// Every name in `dir`: files of every kind, hidden ones too (no folder).
QStringList list_folder(const QString &dir);
// How many folders list_folder has read in this process: what a job costs
// in listings, for tests.
std::int64_t folder_listings();

// Where media-writing work goes. The real runner makes folders and runs
// ffmpeg; a dry run hands each command to a sink instead and creates
// nothing. Probes write nothing and always run for real.
class Runner {
public:
    virtual ~Runner() = default;

    // Creates a destination folder with its missing parents.
    virtual void make_dirs(const QString &dir) const = 0;
    // Runs a media-writing ffmpeg command that writes `outputs`; a failure
    // throws. The real runner has ffmpeg write under fresh, unpredictable
    // temporary names in the destination folder and asks it for its
    // report; nothing reaches a final name before commit(). A failed run,
    // or one ended by platform::kill_running_tools() (or end_all_runs_now()),
    // leaves none of its files behind. `clock`, when given, is told how far
    // the run has got while it works (never by a dry run).
    virtual FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                                   const MediaClock &clock = {}) const = 0;
    // Holds the set of one source stem in `dir` for one writer: two runs
    // that wrote the same pieces at the same time would ruin both. Released
    // with the returned object (nothing for a dry run); a set held by a live
    // writer throws at once.
    virtual std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const = 0;
    // The names in `dir` that may name outputs of `stem` (its pieces, its
    // trimmed file, the temporary names of its outputs), for the caller to
    // pick from; other names may come with them. Call it while holding the
    // set of `stem`. This one lists the folder; a job's runner keeps the
    // names of its folders instead (split::CachingRunner).
    virtual QStringList names_in(const QString &dir, const QString &stem) const;
    // Removes the temporary files among `names` in `dir` that a run which
    // never ended left for final names that `belongs` accepts, and gives
    // the names removed. Call it while holding their set: nobody else then
    // writes them.
    virtual QStringList remove_leftovers(const QString &dir, const QStringList &names,
                                         const std::function<bool(const QString &final_name)> &belongs) const = 0;
    // Removes a file the job wrote (the record of a set left with no file).
    virtual void remove_output(const QString &path) const = 0;
    // Moves files to the system's trash; gives the ones it could not move.
    virtual QStringList move_to_trash(const QStringList &paths) const = 0;
    // True when a file at `path` could go to a trash (checked before a set
    // is replaced, so that a set whose pieces cannot go stays whole).
    virtual bool can_trash(const QString &path) const = 0;
    // Gives a written output another name; what stood there goes to the
    // trash first. Throws FileSystemError, the old file kept, when it cannot.
    virtual void rename_output(const QString &from, const QString &to) const = 0;
    // Writes a whole file, replacing it only once the new text is complete;
    // throws FileSystemError.
    virtual void write_output(const QString &path, const QByteArray &content) const = 0;
    // True when the commands are only shown: nothing is written to read back.
    virtual bool dry() const { return false; }
};

} // namespace mirdavel::tools
