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

class Interrupts;

// Runs a split job or a trim-only batch with the window's engine and
// returns the exit status. Needs a QCoreApplication. `interrupts` counts
// the user's Ctrl-C: the first stops the job as the stop button does.
int run_cli(const CliOptions &options, const CliStreams &streams, Interrupts &interrupts);

// What ends the wait of the main thread for its run. Whatever can change
// the answer (the job's end, posted work that has run, a Ctrl-C) calls
// wake(), and the answer is asked again on the main thread: the run ends as
// soon as it is done, with no polling in between.
class RunWaiter {
public:
    RunWaiter() = default;
    RunWaiter(const RunWaiter &) = delete;
    RunWaiter &operator=(const RunWaiter &) = delete;

    // Lives on the main thread as long as the waiter; queued calls to it end
    // with it.
    QObject *context() { return &m_context; }
    // Any thread: `done` is asked again on the main thread.
    void wake();
    // Runs `loop` until `done` holds: asks it now and after each wake().
    void wait(QEventLoop &loop, const std::function<bool()> &done);

private:
    void check();

    QObject m_context;
    QEventLoop *m_loop = nullptr;
    const std::function<bool()> *m_done = nullptr;
    // A wake from inside `done` is queued, never nested.
    bool m_checking = false;
};

// Work that the job engine posts to the main thread (the end of the job,
// the folder opening and its log line). It counts from the moment it is
// posted until it has run, so the wait for the end cannot end while some of
// it is still queued; `ran` is called after each piece.
class PostedWork {
public:
    explicit PostedWork(QObject *context, std::function<void()> ran = {})
        : m_context(context), m_ran(std::move(ran))
    {
    }
    // Any thread: runs `work` on the context's thread after `delay_ms`.
    void post(int delay_ms, std::function<void()> work);
    bool idle() const { return m_pending.load() == 0; }

private:
    QObject *m_context;
    std::function<void()> m_ran;
    std::atomic<int> m_pending = 0;
};

// The user's Ctrl-C as the run sees it: the count that the signal handler
// keeps, and the main thread's word that it has grown (a handler cannot
// call into Qt itself).
class Interrupts {
public:
    explicit Interrupts(const std::atomic<int> &count) : m_count(count) {}
    int count() const { return m_count.load(); }
    // Main thread: `listener` runs after each Ctrl-C until it is cleared.
    void listen(std::function<void()> listener) { m_listener = std::move(listener); }
    // Main thread: the handler has counted one more.
    void notify() const
    {
        if (m_listener)
            m_listener();
    }

private:
    const std::atomic<int> &m_count;
    std::function<void()> m_listener;
};

// Writes `text` to `stream` as UTF-8 and flushes it.
void write_utf8(std::FILE *stream, const QString &text);

} // namespace mirdavel::cli
