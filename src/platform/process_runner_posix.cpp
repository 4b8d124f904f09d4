#include "platform/process_runner.h"
#include "platform/process_runner_system.h"

#include <QProcess>

#include <cerrno>

#include <signal.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace mirdavel::platform {

static_assert(POSIX_E2BIG == E2BIG, "the start failure of a command line too long");

void prepare_tool_start(QProcess &process)
{
    const pid_t parent = ::getpid();
    // Runs in the child before exec: a Ctrl-C in the terminal then reaches
    // only the program, which lets running cuts finish on a first stop.
    process.setChildProcessModifier([parent] {
        ::setpgid(0, 0);
#ifdef Q_OS_LINUX
        // The tool dies with the thread that started it, even when the
        // program is killed outright. A parent that died before this line
        // sends no signal any more: the child goes at once instead.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#endif
    });
}

void tool_started(qint64)
{
}

void kill_tool(qint64 id)
{
    // Only the group: its id cannot be taken by anyone else while the tool
    // (its leader) is not reaped, where a bare pid could be reused.
    ::kill(static_cast<pid_t>(-id), SIGKILL);
}

void kill_tool_job()
{
}

bool process_running(qint64 pid)
{
    if (pid <= 0 || pid != static_cast<pid_t>(pid))
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

QString system_error_description(int code)
{
    return qt_error_string(code);
}

} // namespace mirdavel::platform
