#pragma once

#include "common/os_kind.h"
#include "jobs/entry_review.h"
#include "jobs/event_channel.h"
#include "jobs/params.h"

#include <QString>
#include <QStringList>

#include <optional>

// The checks before a split job or a trim batch, the same for the window and
// the command line.
namespace mirdavel::jobs {

// The message of a start without ffmpeg or ffprobe; a split job's names the
// places searched on `os`.
QString missing_tools_message(JobKind kind, OsKind os = current_os());

// ffmpeg and ffprobe must both be found; a split job then logs where, as
// its first lines.
std::optional<StartProblem> check_tools(JobKind kind, EventChannel &result_queue);

// A job needs at least one file.
std::optional<StartProblem> check_sources(const QStringList &sources);

} // namespace mirdavel::jobs
