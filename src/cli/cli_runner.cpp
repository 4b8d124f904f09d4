#include "cli/cli_runner.h"

#include "jobs/typed_settings.h"

#include "jobs/channel_reporter.h"
#include "jobs/job_engine.h"
#include "jobs/plan_json.h"
#include "jobs/queue_processor.h"
#include "jobs/start_checks.h"
#include "platform/folder_opener.h"
#include "sources/source_files.h"
#include "tools/dry_runner.h"
#include "tools/real_runner.h"
#include "tools/shell_quoting.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <mutex>

namespace mirdavel::cli {

namespace {

using namespace std::chrono_literals;

// Writes log lines, status texts and the progress bar; called from the
// dispatcher thread.
class Console {
public:
    explicit Console(const CliStreams &streams) : m_streams(streams) {}

    void log(const QString &line)
    {
        std::lock_guard lock(m_mutex);
        clear_bar();
        write(m_streams.out, line);
        draw_bar();
    }

    void status(const QString &text)
    {
        std::lock_guard lock(m_mutex);
        clear_bar();
        write(m_streams.err, text);
        draw_bar();
    }

    void progress(double percent, int files_done, int files)
    {
        std::lock_guard lock(m_mutex);
        m_percent = percent;
        m_files_done = files_done;
        m_files = files;
        m_bar_shown = m_streams.progress_bar;
        draw_bar();
    }

    void finish()
    {
        std::lock_guard lock(m_mutex);
        if (m_bar_shown && m_streams.progress_bar) {
            draw_bar();
            std::fputc('\n', m_streams.err);
            std::fflush(m_streams.err);
        }
        m_bar_shown = false;
    }

private:
    static void write(std::FILE *stream, const QString &line)
    {
        write_utf8(stream, line + QLatin1Char('\n'));
    }

    void clear_bar()
    {
        if (m_bar_shown && m_streams.progress_bar) {
            std::fputs("\r\033[K", m_streams.err);
            std::fflush(m_streams.err);
        }
    }

    void draw_bar()
    {
        if (!m_bar_shown || !m_streams.progress_bar)
            return;
        constexpr int width = 30;
        const int filled = static_cast<int>(m_percent / 100.0 * width);
        const QString bar = QLatin1Char('\r') + QCoreApplication::translate("Cli", "[%1%2] %3%  %4/%5 个文件")
                                .arg(QString(filled, QLatin1Char('#')),
                                     QString(width - filled, QLatin1Char('-')))
                                .arg(m_percent, 5, 'f', 1)
                                .arg(m_files_done)
                                .arg(m_files);
        write_utf8(m_streams.err, bar);
    }

    CliStreams m_streams;
    std::mutex m_mutex;
    bool m_bar_shown = false;
    double m_percent = 0.0;
    int m_files_done = 0;
    int m_files = 0;
};

} // namespace

void RunWaiter::check()
{
    if (!m_loop || m_checking)
        return;
    m_checking = true;
    const bool done = (*m_done)();
    m_checking = false;
    if (done)
        m_loop->quit();
}

void RunWaiter::wake()
{
    // On the main thread, outside a check, the answer is asked at once:
    // each hop through the event queue is one more wait for the processor
    // on a busy machine.
    if (QThread::currentThread() == m_context.thread() && m_loop && !m_checking) {
        check();
        return;
    }
    QMetaObject::invokeMethod(&m_context, [this] { check(); }, Qt::QueuedConnection);
}

void RunWaiter::wait(QEventLoop &loop, const std::function<bool()> &done)
{
    if (done())
        return;
    m_loop = &loop;
    m_done = &done;
    loop.exec();
    m_loop = nullptr;
    m_done = nullptr;
}

void PostedWork::post(int delay_ms, std::function<void()> work)
{
    // Counted here, on the posting thread, before the engine's thread can
    // end: a check that sees the threads ended also sees this count.
    ++m_pending;
    QMetaObject::invokeMethod(
        m_context,
        [this, delay_ms, work = std::move(work)] {
            const auto run = [this, work] {
                work();
                --m_pending;
                if (m_ran)
                    m_ran();
            };
            // No timer for what is due now: its turn in the queue has come.
            if (delay_ms <= 0)
                run();
            else
                QTimer::singleShot(delay_ms, m_context, run);
        },
        Qt::QueuedConnection);
}

void write_utf8(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stream);
    std::fflush(stream);
}

int run_cli(const CliOptions &options, const CliStreams &streams, Interrupts &interrupts)
{
    // The plans own standard output; the log moves aside.
    CliStreams console_streams = streams;
    if (options.plan_json)
        console_streams.out = streams.err;
    Console console(console_streams);
    const auto error_line = [&streams](const QString &text) {
        write_utf8(streams.err, text + QLatin1Char('\n'));
    };

    const jobs::JobKind kind = options.trim_only ? jobs::JobKind::TrimOnly : jobs::JobKind::Split;
    // Entries that every file would fail on end the run before anything
    // is read or started, with the window's message.
    const jobs::EntryReview review = jobs::review_entries(kind, options.params);
    if (const auto problem = review.start_problem()) {
        error_line(problem->message);
        return EXIT_USAGE;
    }

    QStringList paths = options.paths;
    for (const QString &list : options.files_from) {
        QString error;
        const std::optional<QStringList> listed = read_path_list(list, options.null_separated, &error);
        if (!listed) {
            error_line(error);
            return EXIT_USAGE;
        }
        paths << *listed;
    }
    QStringList skipped;
    const QStringList expanded = sources::_expand_to_files(paths, options.recursive, &skipped);
    const QStringList sources = options.shard ? shard_of(expanded, *options.shard) : expanded;
    QStringList first_lines = options.hints;
    if (options.shard) {
        first_lines << QCoreApplication::translate("Cli", "[分片] 第 %1/%2 份：共 %3 个文件，本份处理 %4 个")
                           .arg(options.shard->index)
                           .arg(options.shard->count)
                           .arg(expanded.size())
                           .arg(sources.size());
    }
    first_lines << review.hints;

    // The tool paths go to the channel before the dispatcher starts: they
    // wait there and come out first.
    jobs::EventChannel channel;
    if (const auto problem = jobs::check_tools(kind, channel)) {
        error_line(problem->message);
        return EXIT_USAGE;
    }

    jobs::Job *job_for_bar = nullptr;
    std::mutex job_mutex;
    jobs::EventSinks sinks;
    sinks.flush_log_buffer = [&console](const std::vector<jobs::LogRecord> &lines) {
        for (const jobs::LogRecord &line : lines)
            console.log(line.text);
    };
    sinks.set_status = [&console](const QString &text) { console.status(text); };
    sinks.set_progress = [&](double value) {
        std::lock_guard lock(job_mutex);
        console.progress(value, job_for_bar ? job_for_bar->files_done() : 0,
                         static_cast<int>(sources.size()));
    };
    jobs::QueueProcessor dispatcher(channel, sinks);
    dispatcher.start();
    const auto drain = [&] {
        dispatcher.finish();
        console.finish();
    };

    // Paths that were given but cannot be used are named, not dropped in
    // silence.
    const QStringList missing = sources::missing_paths_lines(paths) + skipped;
    for (const QString &line : missing)
        jobs::post_log(&channel, jobs::LogKind::Problem, {}, line);
    if (const auto problem = jobs::check_sources(expanded)) {
        drain();
        error_line(problem->message);
        return EXIT_USAGE;
    }
    // More shares than files: this one has nothing to do, which is no
    // failure of the share.
    if (sources.isEmpty()) {
        for (const QString &line : first_lines)
            channel.put(jobs::Event::log(line));
        drain();
        return missing.isEmpty() ? EXIT_ALL_DONE : EXIT_SOME_FAILED;
    }
    const tools::DryRunner dry_runner([&channel](const QStringList &command) {
        jobs::post_log(&channel, jobs::LogKind::Command, {}, QStringLiteral("$ ") + tools::shell_quoted(command));
    });
    const bool dry = options.dry_run || options.plan_json;
    const tools::Runner &runner = dry ? static_cast<const tools::Runner &>(dry_runner) : tools::real_runner();

    const auto open_folder = [&channel](const QString &folder) {
        jobs::ChannelReporter reporter(channel);
        platform::open_directory(folder, &reporter);
    };
    QEventLoop loop;
    int status = EXIT_ALL_DONE;

    RunWaiter waiter;
    PostedWork posted(waiter.context(), [&waiter] { waiter.wake(); });
    // Main thread only: set by the engine's word that the job has ended.
    bool job_ended = false;
    jobs::EngineHooks hooks;
    hooks.source_items = [sources] { return sources; };
    // A share names its outputs as one run over the whole list would.
    if (options.shard)
        hooks.naming_list = [expanded] { return expanded; };
    hooks.post_to_ui = [&posted](int delay_ms, std::function<void()> work) {
        posted.post(delay_ms, std::move(work));
    };
    // The engine posts this once, when the job has ended.
    hooks.reset_ui = [&job_ended] { job_ended = true; };
    hooks.open_directory = open_folder;
    hooks.runner = &runner;
    std::mutex plan_mutex;
    if (options.plan_json) {
        hooks.plan_sink = [&plan_mutex, &streams](const split::FilePlan &plan) {
            const QByteArray line = jobs::plan_json_line(plan) + '\n';
            std::lock_guard lock(plan_mutex);
            std::fwrite(line.constData(), 1, static_cast<std::size_t>(line.size()), streams.out);
            std::fflush(streams.out);
        };
    }
    jobs::JobEngine engine(channel, hooks);
    // A dry run prints its commands, and a plan its lines, in list order:
    // one worker.
    engine.start(jobs::job_settings(options.params), dry ? 1 : options.threads, kind, first_lines);
    {
        std::lock_guard lock(job_mutex);
        job_for_bar = engine.current_job().get();
    }
    int stops_sent = 0;
    interrupts.listen([&waiter] { waiter.wake(); });
    waiter.wait(loop, [&] {
        // The first Ctrl-C stops after the running pieces, the second ends
        // them at once.
        const int asked = interrupts.count();
        if (asked > stops_sent) {
            stops_sent = asked;
            if (asked == 1)
                engine.stop_processing();
            else
                engine.stop_at_once();
        }
        if (!job_ended)
            return false;
        // The threads end right after the job: once they have, whatever
        // they posted (the folder opening 500 ms later) is counted, and
        // still counts as running.
        engine.wait_for_threads(-1);
        return posted.idle();
    });
    interrupts.listen({});
    const std::shared_ptr<jobs::Job> job = engine.current_job();
    if (interrupts.count() > 0 || job->stop_requested())
        status = EXIT_INTERRUPTED;
    else if (job->counts().failed > 0 || job->counts().kept_sets > 0 || job->files_done() < sources.size()
             || !missing.isEmpty())
        status = EXIT_SOME_FAILED;
    {
        std::lock_guard lock(job_mutex);
        job_for_bar = nullptr;
    }

    drain();
    return status;
}

} // namespace mirdavel::cli
