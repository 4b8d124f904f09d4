#pragma once

#include "jobs/event_channel.h"

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QThread;

namespace mirdavel::jobs {

// Where the dispatcher hands each change. The window posts each call to its
// UI thread; the dispatcher never waits for it.
struct EventSinks {
    std::function<void(double)> set_progress;
    std::function<void(const QString &)> set_status;
    // Log lines as records: their kind, file and text.
    std::function<void(const std::vector<LogRecord> &)> flush_log_buffer;
    // A job's files at its start, and each change of a file's state.
    std::function<void(const QStringList &)> job_started;
    std::function<void(const FileStateChange &)> file_state;
    // How far a file has got: its percent, its duration, its pieces.
    std::function<void(const FileProgressChange &)> file_progress;
    std::function<void(const FileDurationChange &)> file_duration;
    std::function<void(const FilePiecesChange &)> file_pieces;
    // How far the lister has read the files' lengths.
    std::function<void(const ListingChange &)> listing;
};

// The "QueueProcessor" thread: takes events off the channel one at a time,
// in order, and hands them to the sinks. It runs until the process ends;
// stop() exists for owners that are destroyed before that.
class QueueProcessor {
public:
    QueueProcessor(EventChannel &channel, EventSinks sinks);
    ~QueueProcessor();
    QueueProcessor(const QueueProcessor &) = delete;
    QueueProcessor &operator=(const QueueProcessor &) = delete;

    void start();
    void stop();
    // Stops the thread, then hands on, on the calling thread, whatever it
    // left in the channel: every event put before the call comes out, in
    // order. For owners whose producers have all ended.
    void finish();

    // One pass of the loop: waits up to 0.15 s for an event and acts on it.
    void process_one();

private:
    void process_queue();

    EventChannel &m_channel;
    EventSinks m_sinks;
    std::atomic<bool> m_stop = false;
    std::unique_ptr<QThread> m_thread;
};

} // namespace mirdavel::jobs
