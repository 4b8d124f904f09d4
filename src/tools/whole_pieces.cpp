#include "tools/whole_pieces.h"

#include "common/error.h"
#include "common/number_text.h"
#include "tools/command_lines.h"
#include "tools/mp3_info_tag.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>

namespace mirdavel::tools {

namespace {

// A piece holding less than this share of its planned length, and missing
// more than the slack, lacks content the source should have had there. The
// slack spares a last piece whose source ends a few frames before its
// container says; a piece that another follows has only the frames a copy
// rounds its ends to.
constexpr double FAR_SHORT_SHARE = 0.5;
constexpr double FAR_SHORT_SLACK = 1.0;
constexpr double FRAME_ROUNDING_SLACK = 0.1;
// A last piece under this may hold too little to keep: only then are the
// source's frames read to tell.
constexpr double LAST_PIECE_WORTH_A_PROBE = 1.0;

// A finished run's outputs get their final names only when ffmpeg wrote
// media into them: a run can end well and still write nothing usable (a
// window past the real end of a damaged or replaced file).
void check_written(const QString &file, std::optional<double> written, std::optional<double> planned,
                   bool followed = false)
{
    const QString name = QFileInfo(file).fileName();
    if (!written || *written <= 0.0)
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”没有写入任何音频或视频内容").arg(name));
    const double slack = followed ? FRAME_ROUNDING_SLACK : FAR_SHORT_SLACK;
    if (planned && *written < *planned * FAR_SHORT_SHARE && *planned - *written > slack) {
        throw ToolFailure(QCoreApplication::translate("Tools", "片段“%1”只写入 %2 秒，应有约 %3 秒（源文件的内容可能不完整）")
                              .arg(name, fixed_text(*written, 3), fixed_text(*planned, 3)));
    }
}

} // namespace

void commit_cut(FinishedRun run, const QString &dst, double ss, std::optional<double> to, bool followed)
{
    if (run.report().known) {
        std::optional<double> planned;
        if (to && *to > ss)
            planned = *to - ss;
        check_written(dst, run.report().written_seconds, planned, followed);
    }
    run.commit();
}

std::int64_t commit_segments(FinishedRun run, std::optional<std::int64_t> planned, double ss,
                             std::vector<ListedPiece> *listed, EndOfSource *last)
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
        const std::vector<RunReport::Piece> &pieces = run.report().pieces;
        const RunReport::Piece &piece = pieces.back();
        double begins = piece.start;
        const double planned_cut = last->interval * static_cast<double>(pieces.size() - 1);
        if (last->interval > 0.0 && pieces.size() > 1 && planned_cut > piece.start && planned_cut < piece.end)
            begins = planned_cut;
        const double length = piece.end - begins;
        if (length < LAST_PIECE_WORTH_A_PROBE && last->shortest_of_source)
            last->shortest = last->shortest_of_source();
        if (length < last->shortest) {
            last->left_out = length;
            run.leave_out_last_piece();
        }
        last->cut_short = run.report().source_cut_short;
    }
    const RunReport &report = run.report();
    const auto written = static_cast<std::int64_t>(report.pieces.size());
    run.commit();
    // An MP3 piece that begins after the source's start goes on from the
    // frame the one before it ended on: no LAME tag makes a player skip
    // its first samples.
    for (const RunReport::Piece &piece : report.pieces) {
        if (ss + piece.start > 0.0 && destination_extension(piece.path) == QLatin1StringView("mp3"))
            drop_mp3_lame_tag(piece.path);
    }
    // The muxer's times count from where the run began reading.
    if (listed) {
        for (const RunReport::Piece &piece : report.pieces)
            listed->push_back({piece.path, ss + piece.start, ss + piece.end});
    }
    return written;
}

bool every_piece_has_content(const RunReport &report, const std::vector<CutSpan> &cuts)
{
    if (!report.written_seconds || report.muxed_packets.size() != cuts.size())
        return false;
    double rate = 0.0;
    double longest = 0.0;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const std::optional<std::int64_t> &packets = report.muxed_packets[k];
        if (!packets || *packets <= 0 || !cuts[k].to || !(*cuts[k].to > cuts[k].ss))
            return false;
        const double planned = *cuts[k].to - cuts[k].ss;
        rate = std::max(rate, static_cast<double>(*packets) / planned);
        longest = std::max(longest, planned);
    }
    // ffmpeg's time is that of the output that got furthest.
    if (*report.written_seconds < longest * FAR_SHORT_SHARE)
        return false;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const double planned = *cuts[k].to - cuts[k].ss;
        if (static_cast<double>(*report.muxed_packets[k]) / rate < planned * FAR_SHORT_SHARE)
            return false;
    }
    return true;
}

bool every_sourced_piece_has_content(const RunReport &report, const std::vector<SourcedCut> &cuts)
{
    if (!report.written_seconds || report.source_cut_short || report.muxed_packets.size() != cuts.size()
        || report.muxed_bytes.size() != cuts.size())
        return false;
    double longest = 0.0;
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        const SourcedCut &each = cuts[k];
        const std::optional<std::int64_t> &packets = report.muxed_packets[k];
        const std::optional<std::int64_t> &bytes = report.muxed_bytes[k];
        if (!packets || *packets <= 0 || !bytes || !each.cut.to || !(*each.cut.to > each.cut.ss)
            || !each.source_seconds || !(*each.source_seconds > 0.0))
            return false;
        const double planned = *each.cut.to - each.cut.ss;
        const auto size = static_cast<double>(QFileInfo(each.src.path).size());
        if (static_cast<double>(*bytes) < size * planned / *each.source_seconds * FAR_SHORT_SHARE)
            return false;
        longest = std::max(longest, planned);
    }
    // ffmpeg's time is that of the output that got furthest.
    return *report.written_seconds >= longest * FAR_SHORT_SHARE;
}

bool shows_whole_pieces(const FinishedRun &set)
{
    const RunReport &report = set.report();
    if (report.pieces.empty() || report.source_cut_short)
        return false;
    for (const RunReport::Piece &piece : report.pieces) {
        if (!(piece.end - piece.start > 0.0))
            return false;
    }
    return true;
}

} // namespace mirdavel::tools
