#include "tools/tool_runs.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/tool_locator.h"
#include "tools/runner.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace mirdavel::tools {

namespace {

using platform::absolute_media_path;
using platform::parent_folder;

// A piece holding less than this share of its planned length, and missing
// more than the slack, lacks content the source should have had there. The
// slack spares a last piece whose source ends a few frames before its
// container says.
constexpr double FAR_SHORT_SHARE = 0.5;
constexpr double FAR_SHORT_SLACK = 1.0;

QString find_ffmpeg()
{
    return platform::require_tool(platform::get_ff_paths().ffmpeg, QStringLiteral("ffmpeg"));
}

CopySource absolute_source(const CopySource &src)
{
    return {absolute_media_path(src.path), src.left_out};
}

// A finished run's outputs get their final names only when ffmpeg wrote
// media into them: a run can end well and still write nothing usable (a
// window past the real end of a damaged or replaced file).
void check_written(const QString &file, std::optional<double> written, std::optional<double> planned)
{
    const QString name = QFileInfo(file).fileName();
    if (!written || *written <= 0.0)
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”没有写入任何音频或视频内容").arg(name));
    if (planned && *written < *planned * FAR_SHORT_SHARE && *planned - *written > FAR_SHORT_SLACK) {
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”只写入 %2 秒，应有约 %3 秒（源文件的内容可能不完整）")
                              .arg(name, fixed_text(*written, 3), fixed_text(*planned, 3)));
    }
}

void commit_cut(FinishedRun run, const QString &dst, double ss, std::optional<double> to)
{
    if (run.report().known) {
        std::optional<double> planned;
        if (to && *to > ss)
            planned = *to - ss;
        check_written(dst, run.report().written_seconds, planned);
    }
    run.commit();
}

// A dry run writes nothing: it counts the pieces the run was to write.
std::int64_t commit_segments(FinishedRun run, std::optional<std::int64_t> planned = std::nullopt,
                             double ss = 0.0, std::vector<ListedPiece> *listed = nullptr,
                             EndOfSource *last = nullptr)
{
    if (!run.report().known)
        return planned.value_or(0);
    // ffmpeg counts its output time from the start position: below zero,
    // whatever it wrote came from before the start (a seek past the end
    // lands on the source's last frames).
    if (run.report().written_seconds && *run.report().written_seconds < 0.0)
        throw NothingPastStart(QCoreApplication::translate("Tools", "起点之后没有任何内容"));
    if (run.report().pieces.empty())
        throw ToolFailure(QCoreApplication::translate("Tools", "分段切割没有写出任何片段"));
    for (const RunReport::Piece &piece : run.report().pieces)
        check_written(piece.path, piece.end - piece.start, std::nullopt);
    if (last) {
        const RunReport::Piece &piece = run.report().pieces.back();
        if (piece.end - piece.start < last->shortest) {
            last->left_out = piece.end - piece.start;
            run.leave_out_last_piece();
        }
        last->cut_short = run.report().source_cut_short;
    }
    const RunReport &report = run.report();
    const auto written = static_cast<std::int64_t>(report.pieces.size());
    run.commit();
    // The muxer's times count from where the run began reading.
    if (listed) {
        for (const RunReport::Piece &piece : report.pieces)
            listed->push_back({piece.path, ss + piece.start, ss + piece.end});
    }
    return written;
}

bool needs_fallback_encoder(const ToolFailure &failure)
{
    const QString &message = failure.message();
    return message.contains(QStringLiteral("libx264"))
        && (message.contains(QStringLiteral("Unknown encoder"))
            || message.contains(QStringLiteral("unknown encoder")));
}

} // namespace

void run_ffmpeg_cut(const Runner &runner, const CopySource &src, const QString &dst, double ss,
                    std::optional<double> to, const MediaClock &clock)
{
    const QString ffmpeg = find_ffmpeg();
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    commit_cut(runner.run_ffmpeg(cut_command(ffmpeg, absolute_source(src), destination, ss, to),
                                 RunOutputs::file(destination), clock),
               destination, ss, to);
}

void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings, const MediaClock &clock)
{
    const QString ffmpeg = find_ffmpeg();
    const QString source = absolute_media_path(src);
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    FinishedRun run;
    try {
        run = runner.run_ffmpeg(cut_precise_command(ffmpeg, source, destination, ss, to, has_video, settings),
                                RunOutputs::file(destination), clock);
    } catch (const ToolFailure &failure) {
        if (!has_video || !needs_fallback_encoder(failure))
            throw;
        // This ffmpeg lacks H.264: MPEG-4 Part 2 plays nearly everywhere.
        run = runner.run_ffmpeg(cut_precise_fallback_command(ffmpeg, source, destination, ss, to, settings),
                                RunOutputs::file(destination), clock);
    }
    commit_cut(std::move(run), destination, ss, to);
}

std::int64_t run_ffmpeg_segment_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern, double seg_time,
                                           double ss, std::optional<double> to_time,
                                           std::int64_t start_number, std::vector<ListedPiece> *listed,
                                           EndOfSource *end, const MediaClock &clock)
{
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    return commit_segments(runner.run_ffmpeg(segment_fixed_time_command(ffmpeg, absolute_source(src), pattern,
                                                                        seg_time, ss, to_time, start_number),
                                             RunOutputs::segments(pattern, start_number), clock),
                           std::nullopt, ss, listed, end);
}

std::int64_t run_ffmpeg_segment_times(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                      const std::vector<double> &times, double ss,
                                      std::optional<double> to_time, std::int64_t start_number,
                                      std::optional<std::int64_t> keep, std::vector<ListedPiece> *listed,
                                      const MediaClock &clock)
{
    if (times.empty())
        throw ToolFailure(QCoreApplication::translate("Tools", "segment_times 为空"));
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    return commit_segments(runner.run_ffmpeg(segment_times_command(ffmpeg, absolute_source(src), pattern, times,
                                                                   ss, to_time, start_number),
                                             RunOutputs::segments(pattern, start_number, keep), clock),
                           keep.value_or(static_cast<std::int64_t>(times.size()) + 1), ss, listed);
}

} // namespace mirdavel::tools
