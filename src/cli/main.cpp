#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "common/language.h"
#include "platform/tool_registry.h"
#include "tools/real_runner.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// Exit statuses of the signals that end the program at once: 128 + number.
constexpr int EXIT_TERMINATED = 143;
constexpr int EXIT_HUNG_UP = 129;
// A closed standard output or error (`mirdavel-cli … | head -3`): nobody
// reads what the job says any more, so it ends at once as SIGTERM does
// instead of dying of the signal and leaving its unfinished pieces.
constexpr int EXIT_BROKEN_PIPE = 141;

std::atomic<int> interrupts = 0;
// What the run sees of them; told on the main thread after each one.
mirdavel::cli::Interrupts interrupt_source(interrupts);
// The status to end with, once an end at once was asked for; 0 before.
std::atomic<int> end_status = 0;

// Ends the running tools, removes their unfinished pieces and ends the
// program with `status`. Runs on an ordinary thread, never in a handler.
[[noreturn]] void end_now(int status)
{
    mirdavel::tools::end_all_runs_now();
    std::fflush(nullptr);
    std::_Exit(status);
}

#ifdef Q_OS_WIN
void request_end_now(int status)
{
    // The console handler runs on a thread of its own: it can end at once.
    end_status.store(status);
    end_now(status);
}

void notice_interrupt()
{
    // The console handler runs on a thread of its own; the run hears of
    // the Ctrl-C on the main thread.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] { interrupt_source.notify(); },
                              Qt::QueuedConnection);
}
#else
// The self-pipe: a handler may only write a byte, and the main thread's
// event loop (which runs during a job) does the rest: it ends the program
// when an end at once was asked for, and otherwise tells the run of a
// Ctrl-C.
int wake_pipe[2] = {-1, -1};

void wake_main_thread()
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
}

void request_end_now(int status)
{
    int none = 0;
    if (!end_status.compare_exchange_strong(none, status))
        return;
    // The tools end now even if the main thread is busy elsewhere; their
    // unfinished pieces are removed when it gets to the byte.
    mirdavel::platform::kill_running_tools();
    wake_main_thread();
}

void notice_interrupt()
{
    wake_main_thread();
}
#endif

// run_cli sees the count: the first Ctrl-C stops the job as the stop button
// does (running pieces finish, nothing new starts), the second ends the
// running tools through the job, so its files are reported as stopped. A
// third one does not wait for that.
void on_interrupt()
{
    if (++interrupts >= 3)
        request_end_now(mirdavel::cli::EXIT_INTERRUPTED);
    else
        notice_interrupt();
}

#ifdef Q_OS_WIN
BOOL WINAPI console_handler(DWORD type)
{
    switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        on_interrupt();
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        request_end_now(EXIT_TERMINATED);
        return TRUE;
    default:
        return FALSE;
    }
}
#else
extern "C" void signal_handler(int number)
{
    // The write that raised SIGPIPE reads errno after this returns.
    const int saved_errno = errno;
    switch (number) {
    case SIGINT:
        on_interrupt();
        break;
    case SIGTERM:
        request_end_now(EXIT_TERMINATED);
        break;
    case SIGHUP:
        request_end_now(EXIT_HUNG_UP);
        break;
    case SIGPIPE:
        request_end_now(EXIT_BROKEN_PIPE);
        break;
    default:
        break;
    }
    errno = saved_errno;
}
#endif

void install_signal_handlers()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(console_handler, TRUE);
#else
    if (::pipe(wake_pipe) == 0) {
        for (const int fd : wake_pipe)
            ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        ::fcntl(wake_pipe[1], F_SETFL, O_NONBLOCK);
        // Lives as long as the program: the notifier belongs to the main
        // thread, whose event loop runs during a job.
        auto *notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read,
                                             QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, [] {
            // The status is stored before its byte is written.
            char byte = 0;
            [[maybe_unused]] const auto got = ::read(wake_pipe[0], &byte, 1);
            if (const int status = end_status.load())
                end_now(status);
            interrupt_source.notify();
        });
    }
    struct sigaction action = {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    // A handled signal, unlike an ignored one, is back to its default in
    // the tools this program starts.
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        sigaction(number, &action, nullptr);
#endif
}

bool stderr_is_terminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr));
#else
    return isatty(STDERR_FILENO);
#endif
}

int run(const mirdavel::cli::CliParse &parse)
{
    switch (parse.kind) {
    case mirdavel::cli::CliParse::Kind::Help:
        mirdavel::cli::write_utf8(stdout, mirdavel::cli::cli_usage());
        return 0;
    case mirdavel::cli::CliParse::Kind::Version:
        mirdavel::cli::write_utf8(stdout, QStringLiteral("mirdavel-cli %1\n").arg(QStringLiteral(MIRDAVEL_VERSION)));
        return 0;
    case mirdavel::cli::CliParse::Kind::UsageError:
        mirdavel::cli::write_utf8(stderr, QCoreApplication::translate("Cli", "mirdavel-cli: %1\n（mirdavel-cli --help 查看用法）\n").arg(parse.error));
        return mirdavel::cli::EXIT_USAGE;
    case mirdavel::cli::CliParse::Kind::Run:
        break;
    }
    mirdavel::cli::CliStreams streams;
    streams.progress_bar = stderr_is_terminal();
    return mirdavel::cli::run_cli(parse.options, streams, interrupt_source);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirdavel-cli"));
    // Help, messages and the log speak the chosen language; an unknown
    // --lang value is refused by the parser in the system's language.
    mirdavel::common::install_language(mirdavel::common::chosen_language(
        mirdavel::common::language_from_name(mirdavel::common::lang_argument(QCoreApplication::arguments().mid(1)))));
    install_signal_handlers();

    const int status = run(mirdavel::cli::parse_cli(QCoreApplication::arguments().mid(1),
                                                     QThread::idealThreadCount()));
    // A signal that came while no event loop ran still ends the program
    // with its own status.
    if (const int requested = end_status.load())
        end_now(requested);
    return status;
}
