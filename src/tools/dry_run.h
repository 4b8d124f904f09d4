#pragma once

#include <QStringList>

#include <functional>

namespace mirdavel::tools {

// A dry run hands every media-writing ffmpeg command to a sink instead of
// running it, and creates no folder. Probes still run. Set it before a job
// starts and clear it after; it holds for the whole process.
class DryRun {
public:
    static void start(std::function<void(const QStringList &command)> sink);
    static void stop();
    static bool active();
    // Hands the command to the sink; false when no dry run is active.
    static bool divert(const QStringList &command);
};

// The argument list quoted for a POSIX shell, for showing a command.
QString shell_quoted(const QStringList &args);

} // namespace mirdavel::tools
