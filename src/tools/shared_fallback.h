#pragma once

#include "common/reporter.h"

#include <cstddef>
#include <exception>

namespace mirdavel::tools {

// A shared run that failed has its outputs made again one run each, and
// those runs say nothing of why the shared one failed. A tool the silence
// limit ended is worth a line of its own: it may end the runs alone too,
// or hang again on another file.
void tell_silent_shared_run(Reporter *reporter, const std::exception_ptr &failure, std::size_t outputs);

} // namespace mirdavel::tools
