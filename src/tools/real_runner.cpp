#include "tools/real_runner.h"

#include "common/error.h"
#include "common/replacing_write.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "platform/trash.h"
#include "tools/in_flight_runs.h"
#include "tools/run_report.h"
#include "tools/temporary_outputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>

#include <optional>
#include <utility>
#include <vector>

namespace mirdavel::tools {

namespace {

// The fresh temporary name a whole file (a piece report, a set record) is
// written under beside `path` before it takes that name: named as a piece's
// temporary output, so a later run removes a dead writer's leftover with
// the pieces'.
QString temporary_file_for(const QString &path)
{
    return temporary_outputs(RunOutputs::file(path)).path;
}

// What a media run keeps of each stream: its end-of-run report comes last
// on standard output, and with "-loglevel error" the explanation of a
// failure is the end of standard error.
constexpr qsizetype KEPT_RUN_OUTPUT_BYTES = 64 * 1024;

// How long end_all_runs_now() waits for the killed tools to be reaped
// before it removes their outputs; they were sent SIGKILL, so this is only
// reached when a worker is wedged.
constexpr int KILLED_TOOLS_WAIT_MS = 5000;

// ffmpeg 5.1 ends with status 0 when writing the trailer or closing the file
// fails (a full disk, a file size limit); what it wrote is cut short.
bool failed_to_write(const platform::RunResult &result)
{
    static const QStringList signs = {
        QStringLiteral("Error writing trailer"), QStringLiteral("Error closing file"),
        QStringLiteral("av_interleaved_write_frame()"), QStringLiteral("No space left on device"),
        QStringLiteral("File too large"), QStringLiteral("Disk quota exceeded"),
    };
    if (!result.stderr_text)
        return false;
    for (const QString &sign : signs) {
        if (result.stderr_text->contains(sign))
            return true;
    }
    return false;
}

FinishedRun finished_run(const RunOutputs &outputs, const TemporaryOutputs &temporary,
                         const platform::RunResult &result)
{
    RunReport report;
    report.known = true;
    report.written_seconds = written_seconds(result.stdout_text);
    report.source_cut_short = source_cut_short(result.stderr_text);
    std::vector<std::pair<QString, QString>> moves;
    QStringList leftovers = temporary.existing_files();
    if (outputs.kind == RunOutputs::Kind::File) {
        moves.emplace_back(temporary.path, outputs.path);
        return FinishedRun(std::move(report), std::move(moves), {});
    }
    if (outputs.kind == RunOutputs::Kind::Files) {
        report.muxed_packets = muxed_packets(result.stderr_text, temporary.cut_files);
        report.muxed_bytes = muxed_bytes(result.stderr_text, temporary.cut_files);
        for (qsizetype k = 0; k < outputs.files.size(); ++k)
            moves.emplace_back(temporary.cut_files.at(k), outputs.files.at(k));
        return FinishedRun(std::move(report), std::move(moves), {}, outputs.over_inputs);
    }
    const auto add_listed = [&](const QString &pattern, const QString &list) {
        const QString dir = platform::parent_folder(pattern);
        std::size_t added = 0;
        for (RunReport::Piece &piece : read_segment_list(list)) {
            if (outputs.keep && static_cast<std::int64_t>(moves.size()) >= *outputs.keep)
                break;
            const std::optional<QString> final_name = final_name_of(QFileInfo(piece.path).fileName());
            if (!final_name)
                continue;
            const QString temporary_file = platform::native_join(dir, QFileInfo(piece.path).fileName());
            piece.path = platform::native_join(dir, *final_name);
            moves.emplace_back(temporary_file, piece.path);
            leftovers.removeAll(temporary_file);
            report.pieces.push_back(std::move(piece));
            ++added;
        }
        return added;
    };
    if (outputs.kind == RunOutputs::Kind::SegmentSets) {
        for (qsizetype k = 0; k < outputs.files.size(); ++k)
            report.set_sizes.push_back(add_listed(temporary.cut_files.at(k), temporary.segment_lists.at(k)));
    } else {
        add_listed(outputs.path, temporary.segment_list);
    }
    return FinishedRun(std::move(report), std::move(moves), std::move(leftovers));
}

class RealRunner final : public Runner {
public:
    void make_dirs(const QString &dir) const override { platform::make_dirs(dir); }

    FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                           const MediaClock &clock = {}) const override
    {
        const QString what = QStringLiteral("ffmpeg");
        const TemporaryOutputs temporary = temporary_outputs(outputs);
        const QStringList command = temporary_command(args, outputs, temporary);
        platform::RunResult result;
        bool failed = false;
        ProgressReader report;
        platform::OutputWatcher watch;
        if (clock) {
            watch = [&report, &clock](const QByteArray &chunk) {
                if (const std::optional<double> seconds = report.read(chunk))
                    clock(*seconds);
            };
        }
        {
            // A failed run's files go while it is still registered: an end
            // at once (end_all_runs_now) that misses the run must find its
            // files already removed, as the program ends right after it.
            const InFlightRun run(temporary);
            try {
                result = platform::run_capture(command, KEPT_RUN_OUTPUT_BYTES, watch);
            } catch (...) {
                run.remove_outputs();
                throw;
            }
            failed = result.ended_by_kill || result.ended_after_silence || result.exit_status != 0
                || failed_to_write(result);
            if (failed)
                run.remove_outputs();
        }
        if (failed) {
            if (result.ended_after_silence) {
                throw ToolSilent(QCoreApplication::translate("Tools", "%1 已有 %2 秒没有任何输出，已被结束，未完成的输出已删除")
                                      .arg(what, platform::silence_seconds_text(*result.ended_after_silence)));
            }
            if (result.ended_by_kill && result.exit_status == 0)
                throw EndedByStop(QCoreApplication::translate("Tools", "%1 已被结束，未完成的输出已删除").arg(what));
            // The report on standard output is no explanation, and the user
            // knows the outputs by their final names.
            platform::RunResult explained = result;
            explained.stdout_text.reset();
            QString message = platform::run_failure_message(what, explained);
            message.replace(TEMPORARY_PREFIX + temporary.token + QLatin1Char('.'), QString());
            if (result.ended_by_kill)
                throw EndedByStop(message);
            throw ToolFailure(message);
        }
        return finished_run(outputs, temporary, result);
    }

    std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const override
    {
        // The lock file is registered in flight: an end at once removes it
        // before the program ends without running destructors.
        struct HeldSet {
            explicit HeldSet(const QString &path) : lock(path) {}
            QLockFile lock;
            std::optional<InFlightFile> registered;
        };
        const QString path = set_lock_path(dir, stem);
        auto held = std::make_shared<HeldSet>(path);
        QLockFile *lock = &held->lock;
        // Never stale by age, however long a piece takes; a lock left by a
        // writer that died is taken over (QLockFile checks its process).
        lock->setStaleLockTime(0);
        held->registered.emplace(path, [lock] { return lock->tryLock(0); }, [lock] { lock->unlock(); });
        if (held->registered->refused())
            throw EndedByStop(QCoreApplication::translate("Tools", "正在结束所有工具，本文件未处理"));
        if (!held->registered->created()) {
            if (lock->error() != QLockFile::LockFailedError) {
                throw FileSystemError(QCoreApplication::translate("Tools", "无法在“%1”中建立锁文件，本文件未处理")
                                          .arg(QDir::toNativeSeparators(dir)));
            }
            throw Error(QCoreApplication::translate("Tools", "另一个任务正在写入“%1”的片段（%2），本文件未处理")
                            .arg(stem, QDir::toNativeSeparators(dir)));
        }
        return held;
    }

    QStringList remove_leftovers(const QString &dir, const QStringList &names,
                                 const std::function<bool(const QString &)> &belongs) const override
    {
        return remove_temporary_leftovers(dir, names, belongs);
    }

    void remove_output(const QString &path) const override { remove_output_file(path); }

    QStringList move_to_trash(const QStringList &paths) const override
    {
        QStringList kept;
        for (const QString &path : paths) {
            if (!platform::move_to_trash(path))
                kept << path;
        }
        return kept;
    }

    bool can_trash(const QString &path) const override { return platform::can_trash(path); }

    void rename_output(const QString &from, const QString &to) const override
    {
        replace_output(from, to);
    }

    void write_output(const QString &path, const QByteArray &content) const override
    {
        // Written as a piece is: under a fresh name, then renamed over the
        // final one, so a link planted there is replaced, never written
        // through (a save file would follow it to its target).
        // The whole write happens under the in-flight registry's lock: an
        // end at once either refuses it or finds it finished, never a
        // temporary file left behind.
        const QString temporary = temporary_file_for(path);
        QString failure;
        const InFlightFile writing(
            temporary,
            [&] {
                failure = write_then_rename(temporary, path, content);
                return true;
            },
            [&temporary] { QFile::remove(temporary); });
        if (writing.refused())
            throw EndedByStop(QCoreApplication::translate("Tools", "正在结束所有工具，本文件未处理"));
        if (!failure.isEmpty()) {
            throw FileSystemError(QCoreApplication::translate("Tools", "无法写入“%1”：%2")
                                      .arg(QDir::toNativeSeparators(path), failure));
        }
    }
};

} // namespace

const Runner &real_runner()
{
    static const RealRunner runner;
    return runner;
}

void end_all_runs_now()
{
    platform::kill_running_tools();
    // A killed tool may still be inside a write until it is reaped; what it
    // wrote is removed only after that.
    platform::wait_for_tools_to_end(KILLED_TOOLS_WAIT_MS);
    remove_all_in_flight_outputs();
}

QString set_lock_path(const QString &dir, const QString &stem)
{
    return platform::native_join(dir, QLatin1Char('.') + stem + QStringLiteral(".lock"));
}

} // namespace mirdavel::tools
