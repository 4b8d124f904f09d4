#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <variant>
#include <vector>

namespace mirdavel::jobs {

// The kinds of report that reach the window. An event of no kind only
// wakes the dispatcher, which skips it.
enum class EventKind {
    None,
    Log,
    Progress,
    Status,
    JobStart,
    FileState,
    FileProgress,
    FileDuration,
    FilePieces,
    Listing,
};

// What a log line tells. Whoever acts on a line (or counts, colours or
// routes it) reads its kind, never its words: a translated line says the
// same in other words.
enum class LogKind {
    // The work's own account as it goes: the layers below (through a
    // Reporter), the tools found, the estimate, the workers started.
    Note,
    // Advice for the user: a "[提示]" line, the hint after a command line
    // too long.
    Hint,
    // Something the job could not do that is no file's failure: the list
    // not read, a folder not made or opened, a path that cannot be used.
    Problem,
    // A file's end: done, failed (with why), stopped part-way.
    FileDone,
    FileFailed,
    FileStopped,
    // The stop as it was asked for, and the stop at once.
    Stop,
    // The line that ends the job.
    Summary,
    // A command a dry run shows instead of running it.
    Command,
};

// One log line: its kind, the source file it tells of (its path as the
// source list has it; empty: the job's own line), and its text exactly as
// it is shown.
struct LogRecord {
    LogKind kind = LogKind::Note;
    QString file;
    QString text;
};

// Where one file of a job stands. Probing: the lister reads its length
// before it is queued (last, so that the other states keep their order).
enum class FileState { Waiting, Working, Done, Skipped, Failed, Stopped, Probing };

// A file of the current job, by its path in the source list, and where it
// now stands.
struct FileStateChange {
    QString path;
    FileState state = FileState::Waiting;
};

// How far a file of the current job has got, in percent of its own work.
struct FileProgressChange {
    QString path;
    double percent = 0.0;
};

// A file's duration in seconds, as the lister or the file's own probe read it.
struct FileDurationChange {
    QString path;
    double seconds = 0.0;
};

// A file's pieces written whole so far, of those it plans (0: ffmpeg
// decides how many).
struct FilePiecesChange {
    QString path;
    std::int64_t written = 0;
    std::int64_t planned = 0;
};

// How far the lister has got in reading the lengths of a job's files: the
// files probed of those it probes. The job's cutting begins once they are
// all read.
struct ListingChange {
    std::int64_t probed = 0;
    std::int64_t total = 0;
};

// One report from background work to the window: a kind and its value.
struct Event {
    EventKind kind = EventKind::None;
    std::variant<QString, double, QStringList, FileStateChange, FileProgressChange, FileDurationChange,
                 FilePiecesChange, ListingChange, LogRecord>
        value;

    static Event log(LogRecord record) { return {EventKind::Log, std::move(record)}; }
    // A note of the job's own.
    static Event log(QString text) { return log(LogRecord{LogKind::Note, {}, std::move(text)}); }
    static Event progress(double percent) { return {EventKind::Progress, percent}; }
    static Event status(QString text) { return {EventKind::Status, std::move(text)}; }
    // A job has begun with these files, all waiting: whatever the last job
    // left on show no longer holds.
    static Event job_start(QStringList files) { return {EventKind::JobStart, std::move(files)}; }
    static Event file_state(QString path, FileState state)
    {
        return {EventKind::FileState, FileStateChange{std::move(path), state}};
    }

    static Event file_progress(QString path, double percent)
    {
        return {EventKind::FileProgress, FileProgressChange{std::move(path), percent}};
    }
    static Event file_duration(QString path, double seconds)
    {
        return {EventKind::FileDuration, FileDurationChange{std::move(path), seconds}};
    }
    static Event file_pieces(QString path, std::int64_t written, std::int64_t planned)
    {
        return {EventKind::FilePieces, FilePiecesChange{std::move(path), written, planned}};
    }
    static Event listing(std::int64_t probed, std::int64_t total)
    {
        return {EventKind::Listing, ListingChange{probed, total}};
    }

    // The text of a status, or of a log line.
    const QString *text() const
    {
        if (const LogRecord *line = record())
            return &line->text;
        return std::get_if<QString>(&value);
    }
    const LogRecord *record() const { return std::get_if<LogRecord>(&value); }
    const double *number() const { return std::get_if<double>(&value); }
    const QStringList *files() const { return std::get_if<QStringList>(&value); }
    const FileStateChange *change() const { return std::get_if<FileStateChange>(&value); }
    // The value of the file's event of that kind; null for any other.
    template <typename Change>
    const Change *file_change() const
    {
        return std::get_if<Change>(&value);
    }
};

// A state in which the file has ended, whatever became of it.
inline bool has_ended(FileState state)
{
    return state != FileState::Waiting && state != FileState::Working && state != FileState::Probing;
}

// The bounded first-in, first-out channel that carries events to the one
// dispatcher. A put on a full channel waits: producers slow to the
// dispatcher's pace and nothing is ever dropped.
class EventChannel {
public:
    static constexpr std::size_t DEFAULT_CAPACITY = 1000;

    explicit EventChannel(std::size_t capacity = DEFAULT_CAPACITY);
    EventChannel(const EventChannel &) = delete;
    EventChannel &operator=(const EventChannel &) = delete;

    void put(Event event);

    // Waits up to `timeout` for an event; nothing when none came.
    std::optional<Event> get(std::chrono::milliseconds timeout);

    std::size_t size() const;
    std::size_t capacity() const { return m_capacity; }

private:
    const std::size_t m_capacity;
    mutable std::mutex m_mutex;
    std::condition_variable m_not_full;
    std::condition_variable m_not_empty;
    std::deque<Event> m_events;
};

// Posts a log line when a channel is given; callers may run without one.
inline void post_log(EventChannel *channel, LogRecord record)
{
    if (channel)
        channel->put(Event::log(std::move(record)));
}

// Posts a note of the job's own.
inline void post_log(EventChannel *channel, QString text)
{
    post_log(channel, LogRecord{LogKind::Note, {}, std::move(text)});
}

// Posts a line of `kind` about the source `file` (empty: the job's own).
inline void post_log(EventChannel *channel, LogKind kind, QString file, QString text)
{
    post_log(channel, LogRecord{kind, std::move(file), std::move(text)});
}

} // namespace mirdavel::jobs
