#include "jobs/run_sharing.h"

#include "split/source_facts.h"
#include "split/source_names.h"
#include "tools/tool_runs.h"

#include <QFileInfo>

#include <algorithm>

namespace mirdavel::jobs {

namespace {

// The most bytes of sources one group of shared segment runs reads: where
// copying takes longer than starting ffmpeg, sharing gains nothing, and
// the group's files all end with its slowest.
constexpr qint64 MAX_SEGMENT_GROUP_BYTES = 32LL * 1024 * 1024;

// As many files a take as spread them over the workers, at most `most`.
std::size_t spread(std::size_t files, int workers, std::size_t most)
{
    const auto threads = static_cast<std::size_t>(std::max(workers, 1));
    return std::clamp<std::size_t>((files + threads - 1) / threads, 1, most);
}

} // namespace

RunSharing decide_run_sharing(const SharingFacts &facts)
{
    RunSharing sharing;
    const split::FileSettings &file = facts.file;
    sharing.shares_pieces = facts.kind == JobKind::Split && !facts.dry && file.mode != split::CuttingMode::Fast;
    sharing.workers = sharing.shares_pieces ? facts.max_threads
                                            : std::min(facts.max_threads, static_cast<int>(facts.files));
    // A trim batch's workers take their files in groups whose copies share
    // runs, a group per worker at least.
    if (facts.kind == JobKind::TrimOnly && !facts.own_processing)
        sharing.files_per_take = spread(facts.files, sharing.workers, tools::MAX_CUTS_PER_RUN);
    // Fast mode's fixed seconds over short files: several files share a
    // segment run, as many per take as spread them over the workers.
    sharing.groups_segment_runs = facts.kind == JobKind::Split && !facts.own_processing && !facts.planning
        && file.mode == split::CuttingMode::Fast && file.split.method == split::SplitMethod::FixedSeconds;
    if (sharing.groups_segment_runs)
        sharing.files_per_take = spread(facts.files, sharing.workers, tools::MAX_SEGMENT_SETS_PER_RUN);
    return sharing;
}

bool joins_segment_group(const split::FileSettings &settings, const QString &path, qint64 &bytes, bool first)
{
    if (!split::shares_segment_run(settings, split::source_name(path).extension))
        return false;
    const qint64 size = QFileInfo(path).size();
    if (!first && bytes + size > MAX_SEGMENT_GROUP_BYTES)
        return false;
    bytes += size;
    return true;
}

} // namespace mirdavel::jobs
