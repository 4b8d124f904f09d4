#include "tools/tool_runs.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "platform/tool_locator.h"
#include "tools/batched_split.h"
#include "tools/runner.h"
#include "tools/temporary_outputs.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <utility>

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
    // Looked up afresh for every run, and only ffmpeg.
    return platform::require_tool(platform::_find_bin(QStringLiteral("ffmpeg.exe")), QStringLiteral("ffmpeg"));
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

// Whether every piece of a run of several cuts holds content, and not far
// less than its length: the run's packet rate per planned second, at its
// highest, stands for the source's. Anything else, or statistics missing,
// and the pieces are cut again one by one, each checked as a cut alone.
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

bool needs_fallback_encoder(const ToolFailure &failure)
{
    const QString &message = failure.message();
    return message.contains(QStringLiteral("libx264"))
        && (message.contains(QStringLiteral("Unknown encoder"))
            || message.contains(QStringLiteral("unknown encoder")));
}

// A command's length as a command line, each argument with room for
// quotes and a space.
qsizetype command_chars(const QStringList &args)
{
    qsizetype chars = 0;
    for (const QString &arg : args)
        chars += arg.size() + 3;
    return chars;
}

// Whether a shared run's output shows whole pieces by its own list: every
// piece holds media, and the tool did not say that some source ended
// early (which of them, its words do not tell).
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

// The tool's path is not known when runs are planned: room for a long one,
// and for the runner's request for ffmpeg's report.
constexpr qsizetype TOOL_AND_REPORT = 300;

// Items in their order in runs of at most `most`, each run's command within
// `max_chars` characters: `head` counts the command without any item,
// `own(k)` what item k adds with its temporary names; an item that is
// `alone(k)` runs on its own.
std::vector<std::size_t> pack_runs(std::size_t items, std::size_t most, int max_chars, qsizetype head,
                                   const std::function<qsizetype(std::size_t)> &own,
                                   const std::function<bool(std::size_t)> &alone)
{
    std::vector<std::size_t> runs;
    std::size_t count = 0;
    qsizetype chars = head;
    for (std::size_t k = 0; k < items; ++k) {
        const qsizetype added = own(k);
        const bool by_itself = alone(k);
        if (count > 0 && (by_itself || count == most || chars + added > max_chars)) {
            runs.push_back(count);
            count = 0;
            chars = head;
        }
        ++count;
        chars += added;
        if (by_itself) {
            runs.push_back(count);
            count = 0;
            chars = head;
        }
    }
    if (count > 0)
        runs.push_back(count);
    return runs;
}

// The cuts in their order in runs of at most `most`, each command within
// `max_chars` characters with its temporary names; a cut without an end
// runs alone.
std::vector<std::size_t> runs_within(const std::vector<SourceCut> &cuts, std::size_t most, int max_chars)
{
    const qsizetype empty = command_chars(shared_cut_command(QString(), std::vector<SourceCut>{}));
    return pack_runs(
        cuts.size(), most, max_chars, empty + TOOL_AND_REPORT,
        [&](std::size_t k) {
            return command_chars(shared_cut_command(QString(), std::vector<SourceCut>{cuts[k]})) - empty
                + temporary_name_overhead() + 8;
        },
        [&](std::size_t k) { return !cuts[k].cut.to; });
}

// Whether every piece of a run that cuts several sources holds about its
// share of its source: the bytes ffmpeg muxed into it against the source's
// bytes for the piece's part of its length. A source's streams left out,
// or a stretch of it that compresses well, can make a whole piece look
// short; it is then only cut again on its own.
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

} // namespace

void run_ffmpeg_cut(const Runner &runner, const CopySource &src, const QString &dst, double ss,
                    std::optional<double> to, const MediaClock &clock, const PieceTags &tags)
{
    const QString ffmpeg = find_ffmpeg();
    const QString destination = absolute_media_path(dst);
    runner.make_dirs(parent_folder(destination));
    commit_cut(runner.run_ffmpeg(cut_command(ffmpeg, absolute_source(src), destination, ss, to, tags),
                                 RunOutputs::file(destination), clock),
               destination, ss, to);
}

std::vector<std::size_t> shared_cut_runs(const CopySource &src, const std::vector<CutSpan> &cuts, int threads,
                                         int max_chars)
{
    if (cuts.empty())
        return {};
    const std::size_t spread = (cuts.size() + static_cast<std::size_t>(std::max(threads, 1)) - 1)
        / static_cast<std::size_t>(std::max(threads, 1));
    std::vector<SourceCut> sourced;
    for (const CutSpan &cut : cuts)
        sourced.push_back({src, cut});
    return runs_within(sourced, std::clamp<std::size_t>(spread, 1, MAX_CUTS_PER_RUN), max_chars);
}

std::vector<std::size_t> sourced_cut_runs(const std::vector<SourcedCut> &cuts, int max_chars)
{
    std::vector<SourceCut> sourced;
    for (const SourcedCut &each : cuts)
        sourced.push_back({each.src, each.cut});
    return runs_within(sourced, MAX_CUTS_PER_RUN, max_chars);
}

namespace {

// The cuts of one source in one run made by `shared` (from the cuts with
// absolute names); each piece is kept only with the content its share
// calls for, else every cut is made again by `alone`, one run each.
void run_shared_cuts(const Runner &runner, const std::vector<CutSpan> &cuts, const StopToken &stop,
                     const std::function<void(std::size_t)> &written,
                     const std::function<QStringList(const std::vector<CutSpan> &)> &shared,
                     const std::function<void(const CutSpan &)> &alone, const MediaClock &clock)
{
    if (cuts.size() == 1) {
        alone(cuts.front());
        written(0);
        return;
    }
    std::vector<CutSpan> absolute = cuts;
    QStringList destinations;
    QStringList folders;
    for (CutSpan &cut : absolute) {
        cut.dst = absolute_media_path(cut.dst);
        destinations << cut.dst;
        if (!folders.contains(parent_folder(cut.dst)))
            folders << parent_folder(cut.dst);
    }
    for (const QString &folder : folders)
        runner.make_dirs(folder);
    std::optional<FinishedRun> run;
    std::exception_ptr failure;
    try {
        run.emplace(runner.run_ffmpeg(shared(absolute), RunOutputs::several(destinations), clock));
    } catch (const EndedByStop &) {
        throw;
    } catch (const ToolFailure &) {
        // Which piece failed, and why, only its own run tells.
        failure = std::current_exception();
    }
    if (run && !run->report().known) {
        for (std::size_t k = 0; k < cuts.size(); ++k)
            written(k);
        return;
    }
    if (run && every_piece_has_content(run->report(), absolute)) {
        run->commit([&written](std::size_t piece) { written(piece); });
        return;
    }
    run.reset();
    // A stop at once starts no run: the run's own failure is the file's.
    // A stop lets these pieces end, as they were running when it came.
    if (failure && stop.stopped_at_once())
        std::rethrow_exception(failure);
    for (std::size_t k = 0; k < cuts.size(); ++k) {
        alone(cuts[k]);
        written(k);
    }
}

} // namespace

void run_ffmpeg_cuts(const Runner &runner, const CopySource &src, const std::vector<CutSpan> &cuts,
                     const StopToken &stop, const std::function<void(std::size_t)> &written,
                     const MediaClock &clock)
{
    const QString ffmpeg = cuts.size() > 1 ? find_ffmpeg() : QString();
    run_shared_cuts(
        runner, cuts, stop, written,
        [&](const std::vector<CutSpan> &absolute) {
            return shared_cut_command(ffmpeg, absolute_source(src), absolute);
        },
        [&](const CutSpan &cut) { run_ffmpeg_cut(runner, src, cut.dst, cut.ss, cut.to, {}, cut.tags); }, clock);
}

void run_ffmpeg_precise_audio_cuts(const Runner &runner, const QString &src, const std::vector<CutSpan> &cuts,
                                   const EncoderSettings &settings, const StopToken &stop,
                                   const std::function<void(std::size_t)> &written, const MediaClock &clock)
{
    const QString ffmpeg = cuts.size() > 1 ? find_ffmpeg() : QString();
    run_shared_cuts(
        runner, cuts, stop, written,
        [&](const std::vector<CutSpan> &absolute) {
            return shared_cut_precise_audio_command(ffmpeg, absolute_media_path(src), absolute, settings);
        },
        [&](const CutSpan &cut) {
            run_ffmpeg_cut_precise(runner, src, cut.dst, cut.ss, cut.to, false, settings, {}, cut.tags);
        },
        clock);
}

std::vector<std::exception_ptr> run_ffmpeg_sourced_cuts(const Runner &runner, const std::vector<SourcedCut> &cuts,
                                                        const std::function<void(std::size_t)> &written)
{
    std::vector<std::exception_ptr> failures(cuts.size());
    const auto each_alone = [&](std::size_t k) {
        // After a stop at once no tool starts: the piece ends as stopped.
        try {
            run_ffmpeg_cut(runner, cuts[k].src, cuts[k].cut.dst, cuts[k].cut.ss, cuts[k].cut.to, {},
                           cuts[k].cut.tags);
            written(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    if (cuts.size() < 2) {
        for (std::size_t k = 0; k < cuts.size(); ++k)
            each_alone(k);
        return failures;
    }
    const QString ffmpeg = find_ffmpeg();
    std::vector<SourceCut> absolute;
    QStringList destinations;
    for (const SourcedCut &each : cuts) {
        absolute.push_back({absolute_source(each.src), each.cut});
        absolute.back().cut.dst = absolute_media_path(each.cut.dst);
        destinations << absolute.back().cut.dst;
    }
    std::optional<FinishedRun> run;
    try {
        for (const SourceCut &each : absolute)
            runner.make_dirs(parent_folder(each.cut.dst));
        run.emplace(runner.run_ffmpeg(shared_cut_command(ffmpeg, absolute), RunOutputs::several(destinations)));
    } catch (const EndedByStop &) {
        std::fill(failures.begin(), failures.end(), std::current_exception());
        return failures;
    } catch (const Error &) {
        // Which piece failed, and why, only its own run tells.
    }
    if (run && (!run->report().known || every_sourced_piece_has_content(run->report(), cuts))) {
        try {
            run->commit([&written](std::size_t piece) { written(piece); });
            return failures;
        } catch (const Error &) {
            // The pieces not renamed are removed with the run; each is cut
            // again below, and a piece already in place is cut again the same.
        }
    }
    run.reset();
    for (std::size_t k = 0; k < cuts.size(); ++k)
        each_alone(k);
    return failures;
}

void run_ffmpeg_cut_precise(const Runner &runner, const QString &src, const QString &dst, double ss,
                            std::optional<double> to, bool has_video,
                            const EncoderSettings &settings, const MediaClock &clock, const PieceTags &tags)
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
        if (!has_video || !needs_fallback_encoder(failure))
            throw;
        // This ffmpeg lacks H.264: MPEG-4 Part 2 plays nearly everywhere.
        run = runner.run_ffmpeg(cut_precise_fallback_command(ffmpeg, source, destination, ss, to, settings, tags),
                                RunOutputs::file(destination), clock);
    }
    commit_cut(std::move(run), destination, ss, to);
}

std::vector<std::size_t> retag_runs(const std::vector<RetagPiece> &pieces, int max_chars)
{
    const qsizetype empty = command_chars(retag_command(QString(), {}));
    return pack_runs(
        pieces.size(), MAX_RETAGS_PER_RUN, max_chars, empty + TOOL_AND_REPORT,
        [&](std::size_t k) {
            return command_chars(retag_command(QString(), {pieces[k]})) - empty + temporary_name_overhead() + 8;
        },
        [](std::size_t) { return false; });
}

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

struct SegmentRunGroup::Seat {
    enum class State { Absent, Waiting, Left, Settled };
    // Where the member stands in each round.
    State state[ROUNDS] = {State::Absent, State::Absent};
    const Runner *runner = nullptr;
    std::optional<SegmentSet> set;
    // After the shared run: the member's own pieces, or the failure all
    // members of its run end with (a stop at once), or neither (alone).
    std::optional<FinishedRun> pieces;
    std::exception_ptr stopped;
    bool dry = false;
    // The re-tag round's the same way.
    std::vector<RetagPiece> retag;
    bool retagged = false;
    std::exception_ptr retag_stopped;
};

SegmentRunGroup::SegmentRunGroup(std::size_t members, int max_chars)
    : m_seats(members), m_meetings{{members, false}, {members, false}}, m_max_chars(max_chars)
{
}

SegmentRunGroup::~SegmentRunGroup() = default;

void SegmentRunGroup::leave(std::size_t member)
{
    std::unique_lock lock(m_mutex);
    leave_round(lock, member, SEGMENTS);
    leave_round(lock, member, RETAGS);
}

void SegmentRunGroup::leave_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round)
{
    Seat::State &state = m_seats[member].state[round];
    if (state != Seat::State::Absent)
        return;
    state = Seat::State::Left;
    --m_meetings[round].absent;
    run_when_all_here(lock, round);
}

void SegmentRunGroup::wait_in_round(std::unique_lock<std::mutex> &lock, std::size_t member, Round round)
{
    Seat::State &state = m_seats[member].state[round];
    state = Seat::State::Waiting;
    --m_meetings[round].absent;
    run_when_all_here(lock, round);
    m_settled.wait(lock, [&state] { return state == Seat::State::Settled; });
}

void SegmentRunGroup::run_when_all_here(std::unique_lock<std::mutex> &lock, Round round)
{
    Meeting &meeting = m_meetings[round];
    if (meeting.absent > 0 || meeting.ran)
        return;
    meeting.ran = true;
    std::vector<std::size_t> waiting;
    for (std::size_t k = 0; k < m_seats.size(); ++k) {
        if (m_seats[k].state[round] == Seat::State::Waiting)
            waiting.push_back(k);
    }
    lock.unlock();
    // A member alone runs its own command, as it would outside a group.
    if (waiting.size() > 1) {
        if (round == SEGMENTS)
            run_shared(waiting);
        else
            retag_shared(waiting);
    }
    lock.lock();
    for (const std::size_t k : waiting)
        m_seats[k].state[round] = Seat::State::Settled;
    m_settled.notify_all();
}

void SegmentRunGroup::retag_shared(const std::vector<std::size_t> &members)
{
    // Whole members to a run, as long as their pieces fit one.
    std::vector<std::vector<std::size_t>> runs(1);
    std::vector<RetagPiece> held;
    for (const std::size_t k : members) {
        const std::vector<RetagPiece> &own = m_seats[k].retag;
        std::vector<RetagPiece> joined = held;
        joined.insert(joined.end(), own.begin(), own.end());
        if (!runs.back().empty() && retag_runs(joined, m_max_chars).size() > 1) {
            runs.emplace_back();
            joined = own;
        }
        runs.back().push_back(k);
        held = std::move(joined);
    }
    for (const std::vector<std::size_t> &run : runs) {
        std::vector<RetagPiece> pieces;
        for (const std::size_t k : run)
            pieces.insert(pieces.end(), m_seats[k].retag.begin(), m_seats[k].retag.end());
        // A member with more pieces than a run holds runs its own.
        if (run.size() < 2 || retag_runs(pieces, m_max_chars).size() > 1)
            continue;
        try {
            run_ffmpeg_retag(*m_seats[run.front()].runner, pieces);
            for (const std::size_t k : run)
                m_seats[k].retagged = true;
        } catch (const EndedByStop &) {
            for (const std::size_t k : run)
                m_seats[k].retag_stopped = std::current_exception();
        } catch (const Error &) {
            // Which file failed, and why, only its own run tells.
        }
    }
}

void SegmentRunGroup::retag(std::size_t member, const Runner &runner, const std::vector<RetagPiece> &pieces)
{
    const auto alone = [&] {
        std::lock_guard one_at_a_time(m_alone);
        run_ffmpeg_retags(runner, pieces, m_max_chars);
    };
    std::unique_lock lock(m_mutex);
    Seat &seat = m_seats[member];
    if (seat.state[RETAGS] != Seat::State::Absent) {
        lock.unlock();
        alone();
        return;
    }
    seat.runner = &runner;
    seat.retag = pieces;
    wait_in_round(lock, member, RETAGS);
    const std::exception_ptr stopped = seat.retag_stopped;
    const bool retagged = seat.retagged;
    lock.unlock();
    if (stopped)
        std::rethrow_exception(stopped);
    if (!retagged)
        alone();
}

void SegmentRunGroup::run_shared(const std::vector<std::size_t> &members)
{
    QString ffmpeg;
    try {
        ffmpeg = find_ffmpeg();
    } catch (const Error &) {
        // Each member's own run says so.
        return;
    }
    // The runs in their order, each within the command's length.
    const qsizetype head = command_chars(shared_segment_command(ffmpeg, {})) + TOOL_AND_REPORT;
    std::vector<std::vector<std::size_t>> runs(1);
    qsizetype chars = head;
    for (const std::size_t k : members) {
        const qsizetype own = command_chars(shared_segment_command(ffmpeg, {*m_seats[k].set}))
            - command_chars(shared_segment_command(ffmpeg, {})) + 2 * (temporary_name_overhead() + 8) + 60;
        if (!runs.back().empty() && (chars + own > m_max_chars)) {
            runs.emplace_back();
            chars = head;
        }
        runs.back().push_back(k);
        chars += own;
    }
    for (const std::vector<std::size_t> &run : runs) {
        if (run.size() < 2)
            continue;
        std::vector<SegmentSet> sets;
        QStringList patterns;
        const Runner &runner = *m_seats[run.front()].runner;
        try {
            for (const std::size_t k : run) {
                sets.push_back(*m_seats[k].set);
                patterns << sets.back().out_pattern;
                runner.make_dirs(parent_folder(sets.back().out_pattern));
            }
            FinishedRun shared = runner.run_ffmpeg(shared_segment_command(ffmpeg, sets),
                                                   RunOutputs::segment_sets(patterns));
            if (!shared.report().known) {
                for (const std::size_t k : run)
                    m_seats[k].dry = true;
                continue;
            }
            std::vector<FinishedRun> own = shared.split_sets();
            for (std::size_t i = 0; i < run.size() && i < own.size(); ++i)
                m_seats[run[i]].pieces.emplace(std::move(own[i]));
        } catch (const EndedByStop &) {
            for (const std::size_t k : run)
                m_seats[k].stopped = std::current_exception();
        } catch (const Error &) {
            // Which file failed, and why, only its own run tells.
        }
    }
}

std::int64_t SegmentRunGroup::run_fixed_time(std::size_t member, const Runner &runner, const CopySource &src,
                                             const QString &out_pattern, double seg_time, double ss,
                                             std::optional<double> to_time, std::vector<ListedPiece> *listed,
                                             EndOfSource *end, const MediaClock &clock)
{
    const auto alone = [&] {
        std::lock_guard one_at_a_time(m_alone);
        return run_ffmpeg_segment_fixed_time(runner, src, out_pattern, seg_time, ss, to_time, 1, listed, end,
                                             clock);
    };
    std::unique_lock lock(m_mutex);
    Seat &seat = m_seats[member];
    if (seat.state[SEGMENTS] != Seat::State::Absent || ss > 0.0) {
        lock.unlock();
        leave(member);
        return alone();
    }
    seat.runner = &runner;
    seat.set = SegmentSet{absolute_source(src), absolute_media_path(out_pattern), seg_time, to_time};
    wait_in_round(lock, member, SEGMENTS);
    std::optional<FinishedRun> pieces = std::exchange(seat.pieces, std::nullopt);
    const std::exception_ptr stopped = seat.stopped;
    const bool dry = seat.dry;
    lock.unlock();
    if (stopped)
        std::rethrow_exception(stopped);
    if (dry)
        return 0;
    if (pieces && shows_whole_pieces(*pieces))
        return commit_segments(std::move(*pieces), std::nullopt, 0.0, listed, end);
    pieces.reset();
    return alone();
}

std::int64_t SegmentRunSeat::run_fixed_time(const Runner &runner, const CopySource &src, const QString &out_pattern,
                                            double seg_time, double ss, std::optional<double> to_time,
                                            std::vector<ListedPiece> *listed, EndOfSource *end,
                                            const MediaClock &clock) const
{
    if (!m_group) {
        return run_ffmpeg_segment_fixed_time(runner, src, out_pattern, seg_time, ss, to_time, 1, listed, end,
                                             clock);
    }
    return m_group->run_fixed_time(m_member, runner, src, out_pattern, seg_time, ss, to_time, listed, end, clock);
}

void SegmentRunSeat::retag(const Runner &runner, const std::vector<RetagPiece> &pieces) const
{
    if (!m_group) {
        run_ffmpeg_retags(runner, pieces, DEFAULT_MAX_CHARS);
        return;
    }
    m_group->retag(m_member, runner, pieces);
}

void SegmentRunSeat::leave() const
{
    if (m_group)
        m_group->leave(m_member);
}

} // namespace mirdavel::tools
