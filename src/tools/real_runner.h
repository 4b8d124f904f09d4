#pragma once

#include "tools/runner.h"

#include <QString>

namespace mirdavel::tools {

// The runner that makes folders and runs ffmpeg for real.
const Runner &real_runner();

// For leaving the program: ends every running tool at once, of every
// group, and removes the unfinished outputs of every run of the real
// runner in flight; returns when they are gone. Safe from any thread while
// workers are still inside their runs (each output is removed once; the
// killed runs come back with a failure). No tool starts until
// platform::allow_tool_starts(). Not for a signal handler.
void end_all_runs_now();

// The lock file that holds a set, hidden in its folder.
QString set_lock_path(const QString &dir, const QString &stem);

} // namespace mirdavel::tools
