#pragma once

#include "split/source_facts.h"
#include "split/split_settings.h"

#include <cstdint>

namespace mirdavel::jobs {

// The number of pieces one file is expected to give with these settings,
// from what the lister learned of it (its duration, its chapters): at
// least 1. Fast mode's keyframes may give fewer.
std::int64_t estimate_pieces(const split::FileSettings &settings, const split::ListedSource &listed);

} // namespace mirdavel::jobs
