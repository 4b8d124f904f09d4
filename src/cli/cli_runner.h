#pragma once

#include "cli/cli_options.h"

#include <QString>

#include <atomic>
#include <cstdio>

namespace mirdavel::cli {

// Exit statuses of the command line.
inline constexpr int EXIT_ALL_DONE = 0;
inline constexpr int EXIT_SOME_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;
inline constexpr int EXIT_INTERRUPTED = 130;

// Where the run writes: log lines to `out`, status texts and the progress
// bar to `err`; the bar only when `err` is a terminal.
struct CliStreams {
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    bool progress_bar = false;
};

// Runs a split job or a trim-only batch with the window's engine and
// returns the exit status. Needs a QCoreApplication. `interrupts` counts
// the user's Ctrl-C: the first stops the job as the stop button does.
int run_cli(const CliOptions &options, const CliStreams &streams, const std::atomic<int> &interrupts);

// Writes `text` to `stream` as UTF-8 and flushes it.
void write_utf8(std::FILE *stream, const QString &text);

} // namespace mirdavel::cli
