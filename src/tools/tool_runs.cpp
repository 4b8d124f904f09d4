/*
 * Carries out runs that each write one cut or one series of numbered segments. Each function finds
 * ffmpeg, makes its paths absolute and creates the destination folder before the run, then hands
 * the finished run to commit_cut or commit_segments. The command and RunOutputs get the same
 * absolute path, so the runner is told of the very outputs ffmpeg is asked for. Failures leave as
 * exceptions; only the re-encoding cut catches one, to try a second encoder.
 */
#include "tools/tool_runs.h"

#include "common/error.h"
#include "platform/paths.h"
#include "tools/run_inputs.h"
#include "tools/runner.h"
#include "tools/whole_pieces.h"

#include <QCoreApplication>

// The runs of one output: a cut, a re-encoded cut, a segment run.
namespace mirdavel::tools {

using platform::absolute_media_path;
using platform::parent_folder;

namespace {

// Both the encoder's name and the unknown-encoder wording must be in the message, so a libx264
// that is present but fails for another reason gives false.
bool needs_fallback_encoder(const ToolFailure &failure)
{
    const QString &message = failure.message();
    return message.contains(QStringLiteral("libx264"))
        && (message.contains(QStringLiteral("Unknown encoder"))
            || message.contains(QStringLiteral("unknown encoder")));
}

} // namespace

void run_ffmpeg_cut(const Runner &runner, const CopySource &src, const QString &dst, double ss,
                    std::optional<double> to, const MediaClock &clock, const PieceTags &tags, bool followed)
{
    const QString ffmpeg = find_ffmpeg();
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    // The span goes to the command and to commit_cut alike; the two must agree.
    commit_cut(runner.run_ffmpeg(cut_command(ffmpeg, absolute_source(src), destination, ss, to, tags),
                                 RunOutputs::file(destination), clock),
               destination, ss, to, followed);
}

void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings, const MediaClock &clock, const PieceTags &tags,
                            bool followed)
{
    const QString ffmpeg = find_ffmpeg();
    const QString source = absolute_media_path(src);
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    FinishedRun run;
    try {
        run = runner.run_ffmpeg(cut_precise_command(ffmpeg, source, destination, ss, to, has_video, settings, tags),
                                RunOutputs::file(destination), clock);
    } catch (const ToolFailure &failure) {
        // A cut without video gains nothing from another video encoder, so its failure goes on
        // unchanged, as does any other cause.
        if (!has_video || !needs_fallback_encoder(failure))
            throw;
        // This ffmpeg lacks H.264: MPEG-4 Part 2 plays nearly everywhere.
        run = runner.run_ffmpeg(cut_precise_fallback_command(ffmpeg, source, destination, ss, to, settings, tags),
                                RunOutputs::file(destination), clock);
    }
    // The commit stands outside the try, so a ToolFailure thrown by it does not start the fallback
    // encode.
    commit_cut(std::move(run), destination, ss, to, followed);
}

std::int64_t run_ffmpeg_segment_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern, double seg_time,
                                           double ss, std::optional<double> to_time,
                                           std::int64_t start_number, std::vector<ListedPiece> *listed,
                                           EndOfSource *end, const MediaClock &clock)
{
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    // A fixed interval alone does not tell how many pieces come out, so no count is passed on.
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
    // Checked before the tool is looked up or a folder made, so an empty list leaves nothing
    // behind.
    if (times.empty())
        throw ToolFailure(QCoreApplication::translate("Tools", "segment_times 为空"));
    const QString ffmpeg = find_ffmpeg();
    const QString pattern = absolute_media_path(out_pattern);
    runner.make_dirs(parent_folder(pattern));
    // Cut times divide the window into one piece more than there are times: 10, 20 and 30 give 4.
    // A `keep` of 3 replaces that count and reaches RunOutputs too.
    return commit_segments(runner.run_ffmpeg(segment_times_command(ffmpeg, absolute_source(src), pattern, times,
                                                                   ss, to_time, start_number),
                                             RunOutputs::segments(pattern, start_number, keep), clock),
                           keep.value_or(static_cast<std::int64_t>(times.size()) + 1), ss, listed);
}

} // namespace mirdavel::tools
