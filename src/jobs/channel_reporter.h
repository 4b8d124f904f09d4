/*
 * Turns the Reporter calls of the layers below into events on an EventChannel. Log lines become
 * records that name the file, while progress calls go first to a JobProgress, and only the changes
 * it hands back are posted. Calls that need counters or a file name do nothing when these were not
 * given. Log lines can be kept back with hold_logs() and come out, in the order they arrived, on
 * release_logs().
 */
#pragma once

#include "common/reporter.h"
#include "jobs/event_channel.h"
#include "jobs/job_progress.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace mirdavel::jobs {

// Puts on `channel` what a change of `file`'s progress asks to show.
inline void post_progress(EventChannel &channel, const QString &file, const ProgressPosts &posts)
{
    // Each of the three is optional, so one change puts from none to three events: pieces first,
    // then the file's percent, then the job's.
    if (posts.pieces)
        channel.put(Event::file_pieces(file, posts.pieces->first, posts.pieces->second));
    if (posts.file)
        channel.put(Event::file_progress(file, *posts.file));
    if (posts.job)
        channel.put(Event::progress(*posts.job));
}

// Reports of the layers below as events: log lines (notes about `file`),
// and the progress of `file` (none: steps alone) counted against a job's
// counters.
class ChannelReporter final : public Reporter {
public:
    explicit ChannelReporter(EventChannel &channel, JobProgress *progress = nullptr, QString file = {})
        : m_channel(channel), m_progress(progress), m_file(std::move(file))
    {
    }

    void log(const QString &line) override
    {
        LogRecord record{LogKind::Note, m_file, line};
        if (m_holding)
            m_held.push_back(std::move(record));
        else
            m_channel.put(Event::log(std::move(record)));
    }

    // Keeps the log lines from now on until release_logs(): files ended
    // together log in their order.
    void hold_logs() { m_holding = true; }
    void release_logs()
    {
        m_holding = false;
        // The exchange empties m_held before the loop starts, so a second release does not post
        // the same lines again. Each put may wait while the channel is full.
        for (LogRecord &record : std::exchange(m_held, {}))
            m_channel.put(Event::log(std::move(record)));
    }

    void raise_total(std::int64_t at_least) override
    {
        if (m_progress)
            m_progress->raise_total(at_least);
    }

    void step() override
    {
        if (!m_progress)
            return;
        // Lives to the end of the method, so it spans both the count and the put of its result.
        const auto in_order = m_progress->posting();
        if (const std::optional<double> value = m_progress->step())
            m_channel.put(Event::progress(*value));
    }

    void duration(double seconds) override
    {
        // Needs a file name but no counters: the duration goes straight to the channel.
        if (!m_file.isEmpty())
            m_channel.put(Event::file_duration(m_file, seconds));
    }

    void plan_media(double seconds) override
    {
        if (!tracks_file())
            return;
        const auto in_order = m_progress->posting();
        post_progress(m_channel, m_file, m_progress->plan_file_media(m_file, seconds));
    }

    void media_done(double seconds) override
    {
        if (!tracks_file())
            return;
        const auto in_order = m_progress->posting();
        post_progress(m_channel, m_file, m_progress->file_media_done(m_file, seconds));
    }

    void pieces(std::int64_t written, std::int64_t planned) override
    {
        if (!tracks_file())
            return;
        const auto in_order = m_progress->posting();
        post_progress(m_channel, m_file, m_progress->file_pieces(m_file, written, planned));
    }

private:
    bool m_holding = false;
    std::vector<LogRecord> m_held;
    // Asked first by the methods that pass m_file to m_progress, since they then use the pointer
    // without a further check.
    bool tracks_file() const { return m_progress && !m_file.isEmpty(); }

    // Neither the channel nor the counters are owned here; both must outlive the use of this
    // reporter.
    EventChannel &m_channel;
    JobProgress *m_progress;
    QString m_file;
};

} // namespace mirdavel::jobs
