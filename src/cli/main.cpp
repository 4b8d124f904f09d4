#include "cli/cli_options.h"
#include "cli/cli_runner.h"
#include "platform/process_runner.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef Q_OS_WIN
#include <io.h>
#include <qt_windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

namespace {

std::atomic<int> interrupts = 0;

// The first Ctrl-C stops the job as the stop button does; the second ends
// the running tools and the program at once.
void on_interrupt()
{
    if (++interrupts >= 2) {
        mirdavel::platform::kill_running_tools();
        std::_Exit(mirdavel::cli::EXIT_INTERRUPTED);
    }
}

#ifdef Q_OS_WIN
BOOL WINAPI console_handler(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT)
        return FALSE;
    on_interrupt();
    return TRUE;
}
#else
extern "C" void signal_handler(int)
{
    on_interrupt();
}
#endif

void install_interrupt_handler()
{
#ifdef Q_OS_WIN
    SetConsoleCtrlHandler(console_handler, TRUE);
#else
    struct sigaction action = {};
    action.sa_handler = signal_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("mirdavel-cli"));
    install_interrupt_handler();

    using mirdavel::cli::CliParse;
    const CliParse parse =
        mirdavel::cli::parse_cli(QCoreApplication::arguments().mid(1), QThread::idealThreadCount());
    switch (parse.kind) {
    case CliParse::Kind::Help:
        mirdavel::cli::write_utf8(stdout, mirdavel::cli::cli_usage());
        return 0;
    case CliParse::Kind::Version:
        mirdavel::cli::write_utf8(stdout, QStringLiteral("mirdavel-cli %1\n").arg(QStringLiteral(MIRDAVEL_VERSION)));
        return 0;
    case CliParse::Kind::UsageError:
        mirdavel::cli::write_utf8(stderr, QStringLiteral("mirdavel-cli: %1\n（mirdavel-cli --help 查看用法）\n").arg(parse.error));
        return mirdavel::cli::EXIT_USAGE;
    case CliParse::Kind::Run:
        break;
    }
    mirdavel::cli::CliStreams streams;
    streams.progress_bar = stderr_is_terminal();
    return mirdavel::cli::run_cli(parse.options, streams, interrupts);
}
