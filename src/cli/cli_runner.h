#pragma once

#include "cli/cli_options.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>

class QEventLoop;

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

// Work that the job engine posts to the main thread (the folder opening and
// its log line). It counts from the moment it is posted until it has run,
// so the end-of-job poll cannot end while some of it is still queued.
class PostedWork {
public:
    explicit PostedWork(QObject *context) : m_context(context) {}
    // Any thread: runs `work` on the context's thread after `delay_ms`.
    void post(int delay_ms, std::function<void()> work);
    bool idle() const { return m_pending.load() == 0; }

private:
    QObject *m_context;
    std::atomic<int> m_pending = 0;
};

// Runs `loop` until `done` holds, checking every 10 ms; queued calls to
// `context` are delivered before each check.
void run_until(QEventLoop &loop, QObject *context, const std::function<bool()> &done);

// Writes `text` to `stream` as UTF-8 and flushes it.
void write_utf8(std::FILE *stream, const QString &text);

} // namespace mirdavel::cli
