#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace mirdavel::tools {

// What one media-writing run writes, so that the unfinished outputs of a
// killed run can be removed.
struct RunOutputs {
    enum class Kind {
        // A cut: `path` is the destination file.
        File,
        // A segment run: `path` is the numbered pattern ("%05d" or "%d"),
        // and the run writes its files from `start_number` on.
        Segments,
    };
    Kind kind = Kind::File;
    QString path;
    std::int64_t start_number = 1;

    static RunOutputs file(const QString &path) { return {Kind::File, path, 1}; }
    static RunOutputs segments(const QString &pattern, std::int64_t start_number)
    {
        return {Kind::Segments, pattern, start_number};
    }
    friend bool operator==(const RunOutputs &, const RunOutputs &) = default;
};

// Where media-writing work goes. The real runner makes folders and runs
// ffmpeg; a dry run hands each command to a sink instead and creates
// nothing. Probes write nothing and always run for real.
class Runner {
public:
    virtual ~Runner() = default;

    // Creates a destination folder with its missing parents.
    virtual void make_dirs(const QString &dir) const = 0;
    // Runs a media-writing ffmpeg command that writes `outputs`; a failure
    // throws. A run ended by platform::kill_running_tools() (or by
    // end_all_runs_now()) leaves none of its unfinished outputs behind.
    virtual void run_ffmpeg(const QStringList &args, const RunOutputs &outputs) const = 0;
    // Holds the set of one source stem in `dir` for one writer: two runs
    // that wrote the same pieces at the same time would ruin both. Released
    // with the returned object (nothing for a dry run); a set held by a live
    // writer throws at once.
    virtual std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const = 0;
};

// The lock file that holds a set, hidden in its folder.
QString set_lock_path(const QString &dir, const QString &stem);

const Runner &real_runner();

// Ends every running tool at once and removes the unfinished outputs of
// every run of the real runner in flight; returns when they are gone. Safe
// from any thread while workers are still inside their runs (each output is
// removed once; the killed runs come back with a failure). No tool starts
// until platform::allow_tool_starts(). Not for a signal handler.
void end_all_runs_now();

class DryRunner final : public Runner {
public:
    explicit DryRunner(std::function<void(const QStringList &command)> sink);

    void make_dirs(const QString &) const override {}
    void run_ffmpeg(const QStringList &args, const RunOutputs &outputs) const override;
    std::shared_ptr<void> hold_set(const QString &, const QString &) const override { return {}; }

private:
    std::function<void(const QStringList &)> m_sink;
};

// The argument list quoted for a POSIX shell, for showing a command.
QString shell_quoted(const QStringList &args);

} // namespace mirdavel::tools
