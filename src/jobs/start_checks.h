#pragma once

#include "jobs/event_channel.h"
#include "jobs/params.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// The checks before a split job or a trim batch, the same for the window and
// the command line.
namespace mirdavel::jobs {

enum class JobKind { Split, TrimOnly };

// What stops a start: a title for the window's error box and the message.
struct StartProblem {
    QString title;
    QString message;
};

// ffmpeg and ffprobe must both be found; a split job then logs where, as
// its first lines.
std::optional<StartProblem> check_tools(JobKind kind, EventChannel &result_queue);

// A job needs at least one file.
std::optional<StartProblem> check_sources(const QStringList &sources);

// An entry holding a value that a job would fail on: the snapshot field of
// that entry and why, with the value quoted as typed.
struct EntryProblem {
    QString ParamSnapshot::*field = nullptr;
    QString message;
};

// What the entries that a job will read hold, judged before it starts.
struct EntryReview {
    // Values that are no number, or that the plan or the encoder would
    // refuse for every file: no job starts.
    std::vector<EntryProblem> problems;
    // "[提示] " lines for values that the lenient reading changes (a negative
    // head read as 0, a maximum below the minimum): logged before the job.
    QStringList hints;

    // One error box naming every problem, a line each; none without problems.
    std::optional<StartProblem> start_problem() const;
};

// Reviews the entries that the chosen method and mode will read, by the
// same readings and plan guards the job applies to them: a split job reads
// its method's entries, head and tail; a trim batch only head and tail;
// both read the encoder settings in precise mode. The readings themselves
// stay lenient; this is the check in front of them.
EntryReview review_entries(JobKind kind, const ParamSnapshot &params);

} // namespace mirdavel::jobs
