#include "tools/tool_runs.h"

#include "common/error.h"
#include "platform/paths.h"
#include "tools/mp3_info_tag.h"
#include "tools/run_inputs.h"
#include "tools/runner.h"

#include <QCoreApplication>
#include <QFileInfo>

// Copies of finished pieces with their own tags, put in their places.
namespace mirdavel::tools {

using platform::absolute_media_path;

void run_ffmpeg_retag(const Runner &runner, const std::vector<RetagPiece> &pieces)
{
    if (pieces.empty())
        return;
    const QString ffmpeg = find_ffmpeg();
    std::vector<RetagPiece> absolute = pieces;
    QStringList destinations;
    for (RetagPiece &piece : absolute) {
        piece.src = absolute_media_path(piece.src);
        piece.dst = absolute_media_path(piece.dst);
        destinations << piece.dst;
    }
    // The copy's muxer gives every MP3 piece a LAME tag, to one without
    // one (it begins mid-stream) a delay that players skip: the tag goes
    // again once the copy is in place.
    std::vector<QString> without_tag;
    for (const RetagPiece &piece : absolute) {
        if (destination_extension(piece.dst) == QLatin1StringView("mp3") && !has_mp3_lame_tag(piece.src))
            without_tag.push_back(piece.dst);
    }
    FinishedRun run = runner.run_ffmpeg(retag_command(ffmpeg, absolute), RunOutputs::over_inputs_of(destinations));
    const RunReport &report = run.report();
    if (report.known) {
        // A copy without media would replace a whole piece with nothing.
        for (std::size_t k = 0; k < absolute.size(); ++k) {
            const bool muxed = k < report.muxed_packets.size() && report.muxed_packets[k]
                && *report.muxed_packets[k] > 0;
            if (!muxed) {
                throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”的标签副本没有写入任何内容")
                                      .arg(QFileInfo(absolute[k].dst).fileName()));
            }
        }
    }
    run.commit();
    if (report.known) {
        for (const QString &path : without_tag)
            drop_mp3_lame_tag(path);
    }
}

void run_ffmpeg_retags(const Runner &runner, const std::vector<RetagPiece> &pieces, int max_chars)
{
    std::size_t from = 0;
    for (const std::size_t size : retag_runs(pieces, max_chars)) {
        const auto begin = pieces.begin() + static_cast<std::ptrdiff_t>(from);
        run_ffmpeg_retag(runner, {begin, begin + static_cast<std::ptrdiff_t>(size)});
        from += size;
    }
}

} // namespace mirdavel::tools
