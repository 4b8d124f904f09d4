/*
 * Passes each ffmpeg command to the sink and returns an empty FinishedRun, whose commit() then
 * renames nothing.
 */
#include "tools/dry_runner.h"

#include <utility>

namespace mirdavel::tools {

DryRunner::DryRunner(std::function<void(const QStringList &)> sink) : m_sink(std::move(sink)) {}

FinishedRun DryRunner::run_ffmpeg(const QStringList &args, const RunOutputs &, const MediaClock &) const
{
    m_sink(args);
    return {};
}

} // namespace mirdavel::tools
