#pragma once

#include "common/reporter.h"
#include "common/stop_token.h"

#include <cstddef>
#include <exception>
#include <functional>

namespace mirdavel::tools {

// A shared run that failed has its outputs made again one run each, and
// those runs say nothing of why the shared one failed. A tool the silence
// limit ended is worth a line of its own: it may end the runs alone too,
// or hang again on another file.
void tell_silent_shared_run(Reporter *reporter, const std::exception_ptr &failure, std::size_t outputs);

// The one "shared, else each alone": after a shared run of `items` that
// failed (`failure`, none when its pieces only were not whole), each item
// is made by `alone(k)`, in order, so that each fails with its own
// message. A stop starts none of them that has not begun: `stopped(k)` is
// told of each instead. A shared run the silence limit ended says so first.
void run_each_alone(std::size_t items, const std::exception_ptr &failure, const StopToken &stop,
                    Reporter *reporter, const std::function<void(std::size_t)> &alone,
                    const std::function<void(std::size_t)> &stopped);

} // namespace mirdavel::tools
