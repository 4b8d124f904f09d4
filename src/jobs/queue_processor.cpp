#include "jobs/queue_processor.h"

#include <QThread>

#include <chrono>

namespace mirdavel::jobs {

QueueProcessor::QueueProcessor(EventChannel &channel, EventSinks sinks)
    : m_channel(channel), m_sinks(std::move(sinks))
{
}

QueueProcessor::~QueueProcessor()
{
    stop();
}

void QueueProcessor::start()
{
    if (m_thread)
        return;
    m_thread.reset(QThread::create([this] { process_queue(); }));
    m_thread->setObjectName(QStringLiteral("QueueProcessor"));
    m_thread->start();
}

void QueueProcessor::stop()
{
    if (!m_thread)
        return;
    m_stop = true;
    // An event of no kind wakes the loop at once instead of after its wait.
    m_channel.put(Event{});
    m_thread->wait();
    m_thread.reset();
}

void QueueProcessor::finish()
{
    stop();
    // Nobody else takes from the channel now, so a non-empty one never
    // makes process_one() wait.
    while (m_channel.size() > 0)
        process_one();
}

void QueueProcessor::process_queue()
{
    while (!m_stop)
        process_one();
}

namespace {

template <typename Change>
void hand_over(const Change *change, const std::function<void(const Change &)> &sink)
{
    if (change && sink)
        sink(*change);
}

} // namespace

void QueueProcessor::process_one()
{
    using namespace std::chrono_literals;
    const std::optional<Event> event = m_channel.get(150ms);
    if (!event)
        return;
    // One event per pass: each hand-over of log lines carries one line, and
    // the display follows the order of the channel.
    switch (event->kind) {
    case EventKind::Log:
        if (const LogRecord *record = event->record(); record && m_sinks.flush_log_buffer)
            m_sinks.flush_log_buffer({*record});
        break;
    case EventKind::Progress:
        if (const double *value = event->number(); value && m_sinks.set_progress)
            m_sinks.set_progress(*value);
        break;
    case EventKind::Status:
        if (const QString *text = event->text(); text && m_sinks.set_status)
            m_sinks.set_status(*text);
        break;
    case EventKind::JobStart:
        if (const QStringList *files = event->files(); files && m_sinks.job_started)
            m_sinks.job_started(*files);
        break;
    case EventKind::FileState:
        if (const FileStateChange *change = event->change(); change && m_sinks.file_state)
            m_sinks.file_state(*change);
        break;
    case EventKind::FileProgress:
        hand_over(event->file_change<FileProgressChange>(), m_sinks.file_progress);
        break;
    case EventKind::FileDuration:
        hand_over(event->file_change<FileDurationChange>(), m_sinks.file_duration);
        break;
    case EventKind::FilePieces:
        hand_over(event->file_change<FilePiecesChange>(), m_sinks.file_pieces);
        break;
    case EventKind::Listing:
        hand_over(event->file_change<ListingChange>(), m_sinks.listing);
        break;
    case EventKind::None:
        break;
    }
}

} // namespace mirdavel::jobs
