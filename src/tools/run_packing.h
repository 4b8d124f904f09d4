#pragma once

#include <QStringList>

#include <cstddef>
#include <functional>
#include <vector>

// How items (cuts, sources, pieces to re-tag) go into shared runs, each
// command within a command line's length.
namespace mirdavel::tools {

// The tool's path is not known when runs are planned: room for a long one,
// and for the runner's request for ffmpeg's report.
inline constexpr qsizetype TOOL_AND_REPORT = 300;

// A command's length as a command line, each argument with room for
// quotes and a space.
qsizetype command_chars(const QStringList &args);

// Items in their order in runs of at most `most`, each run's command within
// `max_chars` characters: `head` counts the command without any item,
// `own(k)` what item k adds with its temporary names; an item that is
// `alone(k)` runs on its own.
std::vector<std::size_t> pack_runs(std::size_t items, std::size_t most, int max_chars, qsizetype head,
                                   const std::function<qsizetype(std::size_t)> &own,
                                   const std::function<bool(std::size_t)> &alone);

} // namespace mirdavel::tools
