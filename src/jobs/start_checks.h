#pragma once

#include "jobs/entry_review.h"
#include "jobs/event_channel.h"
#include "jobs/params.h"

#include <QString>
#include <QStringList>

#include <optional>

// The checks before a split job or a trim batch, the same for the window and
// the command line.
namespace mirdavel::jobs {

// ffmpeg and ffprobe must both be found; a split job then logs where, as
// its first lines.
std::optional<StartProblem> check_tools(JobKind kind, EventChannel &result_queue);

// A job needs at least one file.
std::optional<StartProblem> check_sources(const QStringList &sources);

} // namespace mirdavel::jobs
