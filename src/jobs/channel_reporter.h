#pragma once

#include "common/reporter.h"
#include "jobs/event_channel.h"
#include "jobs/job_progress.h"

namespace mirdavel::jobs {

// Reports of the layers below as events: log lines, and progress steps
// counted against a job's counters.
class ChannelReporter final : public Reporter {
public:
    explicit ChannelReporter(EventChannel &channel, JobProgress *progress = nullptr)
        : m_channel(channel), m_progress(progress)
    {
    }

    void log(const QString &line) override { m_channel.put(Event::log(line)); }

    void raise_total(std::int64_t at_least) override
    {
        if (m_progress)
            m_progress->raise_total(at_least);
    }

    void step() override
    {
        if (m_progress)
            m_channel.put(Event::progress(m_progress->step()));
    }

private:
    EventChannel &m_channel;
    JobProgress *m_progress;
};

} // namespace mirdavel::jobs
