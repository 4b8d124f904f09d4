#pragma once

#include "tools/command_lines.h"

#include <QString>

// What every media-writing run of tools/ starts from: the ffmpeg it runs and
// its source under an absolute path.
namespace mirdavel::tools {

// ffmpeg, looked up afresh for every run (only ffmpeg); throws when missing.
QString find_ffmpeg();

// `src` with its path made absolute, as ffmpeg is handed every path.
CopySource absolute_source(const CopySource &src);

} // namespace mirdavel::tools
