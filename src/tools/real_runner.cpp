#include "tools/real_runner.h"

#include "common/error.h"
#include "platform/paths.h"
#include "platform/process_runner.h"
#include "platform/tool_registry.h"
#include "outputs/in_flight.h"
#include "outputs/temporary_outputs.h"
#include "tools/run_report.h"
#include "tools/write_failure.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <optional>
#include <utility>
#include <vector>

namespace mirdavel::tools {

namespace {

using outputs::final_name_of;
using outputs::TEMPORARY_PREFIX;
using outputs::TemporaryOutputs;
using outputs::temporary_outputs;

// The command with its output (the last argument naming it; for several
// cuts, each) moved to the temporary name, asking for ffmpeg's end-of-run
// report on standard output and, for a segment run, the muxer's list of
// what it wrote.
QStringList temporary_command(QStringList args, const RunOutputs &outputs, const TemporaryOutputs &temporary)
{
    const bool several = outputs.kind == RunOutputs::Kind::Files || outputs.kind == RunOutputs::Kind::SegmentSets;
    const QStringList finals = several ? outputs.files : QStringList{outputs.path};
    const QStringList temporaries = several ? temporary.cut_files : QStringList{temporary.path};
    qsizetype at = -1;
    for (qsizetype i = 0; i < finals.size(); ++i) {
        at = args.lastIndexOf(finals.at(i));
        if (at < 1)
            throw ToolFailure(QCoreApplication::translate("Tools", "内部错误：命令中没有输出路径"));
        args[at] = temporaries.at(i);
        // Each segment run lists what it wrote in a list of its own.
        if (outputs.kind == RunOutputs::Kind::SegmentSets) {
            const QStringList list{QStringLiteral("-segment_list"), temporary.segment_lists.at(i),
                                   QStringLiteral("-segment_list_type"), QStringLiteral("csv")};
            for (qsizetype j = 0; j < list.size(); ++j)
                args.insert(at + j, list.at(j));
            at += list.size();
        }
    }
    QStringList extra{QStringLiteral("-progress"), QStringLiteral("pipe:1")};
    if (outputs.kind == RunOutputs::Kind::Segments) {
        extra << QStringLiteral("-segment_list") << temporary.segment_list
              << QStringLiteral("-segment_list_type") << QStringLiteral("csv");
    }
    for (qsizetype i = 0; i < extra.size(); ++i)
        args.insert(at + i, extra.at(i));
    return args;
}

// What a media run keeps of each stream: its end-of-run report comes last
// on standard output, and with "-loglevel error" the explanation of a
// failure is the end of standard error.
constexpr qsizetype KEPT_RUN_OUTPUT_BYTES = 64 * 1024;

// How long end_all_runs_now() waits for the killed tools to be reaped
// before it removes their outputs; they were sent SIGKILL, so this is only
// reached when a worker is wedged.
constexpr int KILLED_TOOLS_WAIT_MS = 5000;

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
        return FinishedRun(std::move(report), outputs::PendingOutputs(std::move(moves), {}));
    }
    if (outputs.kind == RunOutputs::Kind::Files) {
        report.muxed_packets = muxed_packets(result.stderr_text, temporary.cut_files);
        report.muxed_bytes = muxed_bytes(result.stderr_text, temporary.cut_files);
        for (qsizetype k = 0; k < outputs.files.size(); ++k)
            moves.emplace_back(temporary.cut_files.at(k), outputs.files.at(k));
        return FinishedRun(std::move(report), outputs::PendingOutputs(std::move(moves), {}, outputs.over_inputs));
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
    return FinishedRun(std::move(report), outputs::PendingOutputs(std::move(moves), std::move(leftovers)));
}

class RealRunner final : public Runner {
public:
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
            const outputs::InFlightWork run([&temporary] { temporary.remove(); });
            try {
                result = platform::run_capture(command, KEPT_RUN_OUTPUT_BYTES, watch);
            } catch (...) {
                run.remove_now();
                throw;
            }
            failed = result.ended_by_kill || result.ended_after_silence || result.exit_status != 0
                || failed_to_write(result);
            if (failed)
                run.remove_now();
        }
        if (failed) {
            if (result.ended_after_silence) {
                throw ToolSilent(QCoreApplication::translate("Tools", "%1 已有 %2 秒没有任何输出，已被结束，未完成的输出已删除")
                                      .arg(what, platform::silence_seconds_text(*result.ended_after_silence)));
            }
            if (result.ended_by_kill && result.exit_status == 0)
                throw EndedByStop(QCoreApplication::translate("Tools", "%1 已被结束，未完成的输出已删除").arg(what));
            // The user knows the outputs by their final names.
            QString message = media_run_failure_message(what, result);
            message.replace(TEMPORARY_PREFIX + temporary.token + QLatin1Char('.'), QString());
            if (result.ended_by_kill)
                throw EndedByStop(message);
            throw ToolFailure(message);
        }
        return finished_run(outputs, temporary, result);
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
    outputs::remove_all_in_flight_outputs();
}

} // namespace mirdavel::tools
