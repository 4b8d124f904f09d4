#include "tools/runner.h"

#include "common/error.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "tools/command_lines.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <list>
#include <mutex>
#include <vector>

namespace mirdavel::tools {

namespace {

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

// How long end_all_runs_now() waits for the killed tools to be reaped
// before it removes their outputs; they were sent SIGKILL, so this is only
// reached when a worker is wedged.
constexpr int KILLED_TOOLS_WAIT_MS = 5000;

// What a numbered file looked like when a segment run began, to tell the
// files the run rewrote from those it never reached.
struct FileState {
    qint64 size = 0;
    QDateTime modified;
    QDateTime changed;
    friend bool operator==(const FileState &, const FileState &) = default;
};

FileState state_of(const QFileInfo &info)
{
    return {info.size(), info.lastModified(), info.metadataChangeTime()};
}

// The n-th file of a segment run. A pattern without a placeholder names one
// file whatever the number.
QString numbered_file(const RunOutputs &outputs, std::int64_t number)
{
    return _pattern_to_first_file(outputs.path, number);
}

bool has_numbers(const RunOutputs &outputs)
{
    return numbered_file(outputs, outputs.start_number)
        != numbered_file(outputs, outputs.start_number + 1);
}

void remove_file(const QString &path)
{
    // Already gone is fine: the outputs of a killed run may never have
    // been created.
    QFile::remove(path);
}

// A media-writing run of the real runner, between its start and its end.
struct InFlight {
    RunOutputs outputs;
    std::vector<FileState> numbered_before;
    bool removed = false;
};

class InFlightRuns {
public:
    std::list<InFlight>::iterator add(const RunOutputs &outputs)
    {
        InFlight run{outputs, {}, false};
        if (outputs.kind == RunOutputs::Kind::Segments && has_numbers(outputs)) {
            for (std::int64_t n = outputs.start_number;; ++n) {
                const QFileInfo info(numbered_file(outputs, n));
                if (!info.exists())
                    break;
                run.numbered_before.push_back(state_of(info));
            }
        }
        std::lock_guard lock(m_mutex);
        m_runs.push_back(std::move(run));
        return std::prev(m_runs.end());
    }

    void remove(std::list<InFlight>::iterator run)
    {
        std::lock_guard lock(m_mutex);
        m_runs.erase(run);
    }

    void remove_outputs(std::list<InFlight>::iterator run)
    {
        std::lock_guard lock(m_mutex);
        remove_outputs_locked(*run);
    }

    void remove_all_outputs()
    {
        std::lock_guard lock(m_mutex);
        for (InFlight &run : m_runs)
            remove_outputs_locked(run);
    }

private:
    static void remove_outputs_locked(InFlight &run)
    {
        if (run.removed)
            return;
        run.removed = true;
        const RunOutputs &outputs = run.outputs;
        if (outputs.kind == RunOutputs::Kind::File || !has_numbers(outputs)) {
            remove_file(outputs.kind == RunOutputs::Kind::File
                            ? outputs.path
                            : numbered_file(outputs, outputs.start_number));
            return;
        }
        // The muxer writes its files one after the other: the run ends at
        // the first number it did not write. Files it never reached, and
        // those before its start number, belong to earlier runs.
        for (std::int64_t n = outputs.start_number;; ++n) {
            const QString path = numbered_file(outputs, n);
            const QFileInfo info(path);
            if (!info.exists())
                break;
            const auto index = static_cast<std::size_t>(n - outputs.start_number);
            const bool untouched =
                index < run.numbered_before.size() && run.numbered_before[index] == state_of(info);
            if (untouched)
                break;
            remove_file(path);
        }
    }

    std::mutex m_mutex;
    std::list<InFlight> m_runs;
};

InFlightRuns &in_flight_runs()
{
    static InFlightRuns runs;
    return runs;
}

// Keeps a run in the registry for the lifetime of the object.
class InFlightRun {
public:
    explicit InFlightRun(const RunOutputs &outputs) : m_run(in_flight_runs().add(outputs)) {}
    ~InFlightRun() { in_flight_runs().remove(m_run); }
    void remove_outputs() const { in_flight_runs().remove_outputs(m_run); }
    InFlightRun(const InFlightRun &) = delete;
    InFlightRun &operator=(const InFlightRun &) = delete;

private:
    std::list<InFlight>::iterator m_run;
};

class RealRunner final : public Runner {
public:
    void make_dirs(const QString &dir) const override { platform::make_dirs(dir); }
    void run_ffmpeg(const QStringList &args, const RunOutputs &outputs) const override
    {
        const QString what = QStringLiteral("ffmpeg");
        const InFlightRun run(outputs);
        const platform::RunResult result = platform::_run_capture(args);
        if (result.ended_by_kill) {
            run.remove_outputs();
            if (result.exit_status == 0)
                throw ToolFailure(QStringLiteral("%1 已被结束，未完成的输出已删除").arg(what));
        }
        if (result.exit_status != 0)
            throw ToolFailure(platform::run_failure_message(what, result));
    }

    std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const override
    {
        auto lock = std::make_shared<QLockFile>(set_lock_path(dir, stem));
        // Never stale by age, however long a piece takes; a lock left by a
        // writer that died is taken over (QLockFile checks its process).
        lock->setStaleLockTime(0);
        if (!lock->tryLock(0)) {
            throw Error(QStringLiteral("另一个任务正在写入“%1”的片段（%2），本文件未处理")
                            .arg(stem, QDir::toNativeSeparators(dir)));
        }
        return lock;
    }
};

} // namespace

QString set_lock_path(const QString &dir, const QString &stem)
{
    return platform::native_join(dir, QLatin1Char('.') + stem + QStringLiteral(".lock"));
}

const Runner &real_runner()
{
    static const RealRunner runner;
    return runner;
}

DryRunner::DryRunner(std::function<void(const QStringList &)> sink) : m_sink(std::move(sink)) {}

void end_all_runs_now()
{
    platform::kill_running_tools();
    // A killed tool may still be inside a write until it is reaped; what it
    // wrote is removed only after that.
    platform::wait_for_tools_to_end(KILLED_TOOLS_WAIT_MS);
    in_flight_runs().remove_all_outputs();
}

void DryRunner::run_ffmpeg(const QStringList &args, const RunOutputs &) const
{
    m_sink(args);
}

QString shell_quoted(const QStringList &args)
{
    QStringList quoted;
    for (const QString &arg : args) {
        if (is_plain(arg)) {
            quoted << arg;
        } else {
            QString text = arg;
            text.replace(QLatin1Char('\''), QStringLiteral("'\"'\"'"));
            quoted << QLatin1Char('\'') + text + QLatin1Char('\'');
        }
    }
    return quoted.join(QLatin1Char(' '));
}

} // namespace mirdavel::tools
