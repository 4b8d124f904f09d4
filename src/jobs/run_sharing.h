#pragma once

#include "jobs/job.h"
#include "split/split_settings.h"

#include <QString>

#include <cstddef>

// Which of a job's files and pieces share ffmpeg runs, and on how many
// threads: decided here once, when the job starts. How the cuts of one
// run are packed within a command line's length is tools::pack_runs's.
namespace mirdavel::jobs {

struct RunSharing {
    // Normal and precise mode: workers with no file left to begin cut
    // pieces of the files in progress, so even one file keeps them busy.
    bool shares_pieces = false;
    int workers = 1;
    // How many queued files a worker takes at once: a trim batch's copies,
    // or fast mode's segment runs, of the files taken share runs.
    std::size_t files_per_take = 1;
    // The files taken share segment runs (split::shares_segment_run).
    bool groups_segment_runs = false;
};

struct SharingFacts {
    JobKind kind = JobKind::Split;
    split::FileSettings file;
    std::size_t files = 0;
    int max_threads = 1;
    bool dry = false;           // a dry run shows its commands in the order they were planned
    bool own_processing = false; // a test's stand-in processes each file
    bool planning = false;       // --plan-json: nothing runs
};

RunSharing decide_run_sharing(const SharingFacts &facts);

// Whether a queued file joins the group of segment runs a worker is taking
// (`first`: the group is empty), counting its bytes into `bytes`: files
// that need no probe of their own, up to a share of bytes where copying
// would take longer than starting ffmpeg.
bool joins_segment_group(const split::FileSettings &settings, const QString &path, qint64 &bytes, bool first);

} // namespace mirdavel::jobs
