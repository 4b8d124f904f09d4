/*
 * Holds one process-wide command sink behind a mutex, and writes argument lists as shell text.
 * start() sets the sink, replacing an earlier one, and stop() clears it. In between, divert()
 * passes a command on and returns true, which tells its caller that the command has been taken.
 * shell_quoted() doesn't touch that state.
 */
#include "tools/dry_run.h"

#include <mutex>

namespace mirdavel::tools {

namespace {

std::mutex &sink_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<void(const QStringList &)> &sink()
{
    static std::function<void(const QStringList &)> current;
    return current;
}

bool is_plain(const QString &arg)
{
    if (arg.isEmpty())
        return false;
    for (const QChar c : arg) {
        const bool safe = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            || QStringLiteral("@%+=:,./-_").contains(c);
        if (!safe)
            return false;
    }
    return true;
}

} // namespace

void DryRun::start(std::function<void(const QStringList &)> command_sink)
{
    std::lock_guard lock(sink_mutex());
    sink() = std::move(command_sink);
}

void DryRun::stop()
{
    std::lock_guard lock(sink_mutex());
    sink() = nullptr;
}

bool DryRun::active()
{
    std::lock_guard lock(sink_mutex());
    return static_cast<bool>(sink());
}

bool DryRun::divert(const QStringList &command)
{
    // The sink is copied under the lock and called after it is released, so it may itself call
    // active() or stop() without a deadlock.
    std::function<void(const QStringList &)> current;
    {
        std::lock_guard lock(sink_mutex());
        current = sink();
    }
    if (!current)
        return false;
    current(command);
    return true;
}

QString shell_quoted(const QStringList &args)
{
    QStringList quoted;
    for (const QString &arg : args) {
        if (is_plain(arg)) {
            quoted << arg;
        } else {
            QString text = arg;
            // No escape works inside single quotes, so each quote closes the text, adds a
            // double-quoted one and reopens.
            text.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
            quoted << QLatin1Char('\'') + text + QLatin1Char('\'');
        }
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace mirdavel::tools
