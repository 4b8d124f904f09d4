#include "split/file_processor.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/chapter_plan.h"
#include "split/piece_report.h"
#include "split/silence_snap.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/batched_split.h"
#include "tools/chapters.h"
#include "tools/command_lines.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace mirdavel::split {

namespace {


const char VIDEO_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；"
    "若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。");
const char PRECISE_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[精确模式] 已启用重编码切割：切点更准确但速度更慢；输出将为 mp4（视频）/m4a（音频）。");

using platform::native_join;

void log(const FileJob &job, const QString &text)
{
    report_log(job.reporter, text);
}

void count_step(const FileJob &job)
{
    if (job.reporter)
        job.reporter->step();
}

using Status = FileOutcome::Status;

FileOutcome skipped(const FileJob &job, const QString &line)
{
    log(job, line);
    FileOutcome outcome;
    outcome.status = Status::Skipped;
    return outcome;
}

// A last piece shorter than this may hold less than one frame: the
// source's frame length is asked for only then.
constexpr double SHORT_LAST_PIECE = 1.0;

QString numbered_piece(const QString &pattern, std::int64_t number)
{
    return tools::_pattern_to_first_file(pattern, number);
}

void add_numbered_names(FileOutcome &outcome, const QString &pattern, std::int64_t from,
                        std::int64_t count)
{
    for (std::int64_t n = from; n < from + count; ++n)
        outcome.written << QFileInfo(numbered_piece(pattern, n)).fileName();
}

// The pieces of a fast-mode plan as spans of the window, for sources that
// are cut one piece at a time.
std::vector<Segment> fast_plan_pieces(const SplitPlan &plan, const TrimWindow &window)
{
    std::vector<Segment> pieces;
    const double length = window.length.value_or(0.0);
    std::vector<double> cuts;
    if (plan.form == SplitPlan::Form::FixedInterval) {
        for (double at = plan.interval; at < length - tools::END_TOLERANCE; at += plan.interval)
            cuts.push_back(round6(at));
    } else {
        for (const double at : plan.boundaries) {
            if (at > 0.0 && at < length - tools::END_TOLERANCE)
                cuts.push_back(at);
        }
    }
    double start = 0.0;
    for (const double at : cuts) {
        pieces.push_back({window.start + start, window.start + at});
        start = at;
    }
    pieces.push_back({window.start + start, window.start + length});
    return pieces;
}

// FLAC is written by the FLAC encoder, so each piece's header holds its own
// length; the segment muxer would give every piece the header of the whole
// run. Fast mode then cuts one piece at a time, with its own names.
void run_fast_by_cuts(const tools::CopySource &source, const QString &pattern, const SplitPlan &plan,
                      const TrimWindow &window, FileOutcome &outcome, const FileJob &job)
{
    const std::vector<Segment> pieces = fast_plan_pieces(plan, window);
    outcome.planned = static_cast<std::int64_t>(pieces.size());
    if (job.reporter && pieces.size() > 1)
        job.reporter->raise_total(static_cast<std::int64_t>(pieces.size()) - 1);
    std::int64_t number = 0;
    for (const Segment &piece : pieces) {
        if (job.stop.stop_requested()) {
            outcome.status = Status::Stopped;
            return;
        }
        ++number;
        const QString output = numbered_piece(pattern, number);
        tools::run_ffmpeg_cut(*job.runner, source, output, piece.start, piece.end);
        outcome.written << QFileInfo(output).fileName();
        ++outcome.pieces;
        if (number < static_cast<std::int64_t>(pieces.size()))
            count_step(job);
    }
}

FileOutcome run_fast(const tools::CopySource &source, const SourceName &name, const QString &stem,
                     const TrimWindow &window, const SplitPlan &plan, SplitMethod method, bool video,
                     const QString &out_dir, const FileJob &job,
                     std::vector<tools::ListedPiece> *listed)
{
    const QString pattern =
        native_join(out_dir, segment_pattern_name(stem, name.extension));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    const bool one_cut_per_piece = name.extension == QLatin1StringView("flac");
    try {
        switch (plan.form) {
        case SplitPlan::Form::Skip:
        case SplitPlan::Form::Segments:
            return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(printable(name.file_name)));
        case SplitPlan::Form::FixedInterval:
            log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割，segment_time=%1s")
                         .arg(default_number_text(plan.interval)));
            if (one_cut_per_piece)
                break;
            outcome.pieces = tools::run_ffmpeg_segment_fixed_time(
                *job.runner, source, pattern, plan.interval, window.start, window.end, 1, listed);
            add_numbered_names(outcome, pattern, 1, outcome.pieces);
            break;
        case SplitPlan::Form::Boundaries: {
            if (method == SplitMethod::EqualParts) {
                log(job, QCoreApplication::translate("Split", "[极速] 均等份切割，parts=%1").arg(plan.parts));
            } else if (method == SplitMethod::Chapters) {
                log(job, QCoreApplication::translate("Split", "[极速] 按章节切割，章节数=%1").arg(plan.parts));
            } else if (plan.interval > 0.0) {
                // Fixed seconds with its points moved to silences.
                log(job, QCoreApplication::translate("Split", "[极速] 固定秒数切割（对齐静音），每段约 %1s，边界数=%2")
                             .arg(default_number_text(plan.interval))
                             .arg(plan.boundaries.size()));
            } else {
                log(job, QCoreApplication::translate("Split", "[极速] 随机切割，范围=%1-%2s，边界数=%3")
                             .arg(default_number_text(plan.min_seconds),
                                  default_number_text(plan.max_seconds))
                             .arg(plan.boundaries.size()));
            }
            if (one_cut_per_piece)
                break;
            const tools::SegmentRuns runs = tools::run_ffmpeg_segment_times_batched(
                *job.runner, source, pattern, plan.boundaries, window.start, window.end,
                tools::DEFAULT_MAX_CHARS, tools::DEFAULT_MAX_POINTS, job.reporter, job.stop,
                &outcome.pieces, listed);
            outcome.planned = runs.planned;
            add_numbered_names(outcome, pattern, 1, outcome.pieces);
            if (runs.stopped) {
                outcome.status = Status::Stopped;
                return outcome;
            }
            // Audio can be cut at every boundary; fewer pieces mean the
            // source ended early. Video is cut at keyframes, which may take
            // several boundaries at once (the notice above says so).
            if (!video && outcome.pieces < runs.planned) {
                throw Error(QCoreApplication::translate("Split", "只写出 %1 个片段，计划 %2 个（源文件的内容可能不完整）")
                                .arg(outcome.pieces)
                                .arg(runs.planned));
            }
            break;
        }
        }
        if (one_cut_per_piece) {
            run_fast_by_cuts(source, pattern, plan, window, outcome, job);
            if (outcome.status == Status::Stopped)
                return outcome;
        }
    } catch (const std::exception &) {
        if (!job.stop.stopped_at_once())
            throw;
        outcome.status = Status::Stopped;
        return outcome;
    }
    count_step(job);
    return outcome;
}

// Leaves out a last piece too short to hold one frame: ffmpeg would write a
// file that no player can read.
void drop_sub_frame_last_piece(std::vector<Segment> &segments, const QString &file_path,
                               const SourceName &name, const FileJob &job)
{
    if (segments.empty())
        return;
    const double length = segments.back().end - segments.back().start;
    if (!(length < SHORT_LAST_PIECE))
        return;
    const std::optional<double> frame = tools::probe_frame_seconds(file_path);
    if (!frame || !(length < *frame))
        return;
    log(job, QCoreApplication::translate("Split", "[跳过] %1: 最后一段只有 %2 秒，不足一帧（%3 秒），未写出")
                 .arg(printable(name.file_name), fixed_text(length, 3), fixed_text(*frame, 3)));
    segments.pop_back();
}

FileOutcome run_segments(const tools::CopySource &source, const SourceName &name, const QString &stem,
                         const SplitPlan &plan, const QString &out_dir, bool precise,
                         std::optional<bool> listed_has_video, bool window_empty, const FileJob &job,
                         const std::vector<QString> &titles)
{
    if (plan.segments.empty()) {
        if (window_empty)
            return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 无有效时长").arg(printable(name.file_name)));
        return skipped(job, QCoreApplication::translate("Split", "[跳过] %1 不足一个完整片段（未保留最后不足时长的片段）")
                                .arg(printable(name.file_name)));
    }
    std::vector<Segment> segments = plan.segments;
    drop_sub_frame_last_piece(segments, source.path, name, job);
    if (segments.empty()) {
        FileOutcome outcome;
        outcome.status = Status::Skipped;
        return outcome;
    }
    if (job.reporter)
        job.reporter->raise_total(static_cast<std::int64_t>(segments.size()));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = static_cast<std::int64_t>(segments.size());
    bool has_video = false;
    QString extension = name.extension;
    // Each piece is marked as it is written; pieces may end out of order
    // when the job lends threads to this file.
    std::vector<char> written(segments.size(), 0);
    // A chapter's piece carries its title after the number.
    const auto name_of = [&](std::int64_t index) {
        const QString piece = piece_name(stem, index + 1, extension);
        const auto at = static_cast<std::size_t>(index);
        return at < titles.size() ? titled_piece_name(piece, titles[at]) : piece;
    };
    try {
        if (precise) {
            has_video = listed_has_video ? *listed_has_video : tools::probe_has_video(source.path);
            extension = has_video ? QStringLiteral("mp4") : QStringLiteral("m4a");
        }
        outcome.extension = extension;
        job.run_pieces(outcome.planned, job.stop, [&](std::int64_t index) {
            const Segment &segment = segments[static_cast<std::size_t>(index)];
            const QString output = native_join(out_dir, name_of(index));
            if (precise) {
                const tools::EncoderSettings settings = job.read_encoder();
                tools::run_ffmpeg_cut_precise(*job.runner, source.path, output, segment.start,
                                              segment.end, has_video, settings);
            } else {
                tools::run_ffmpeg_cut(*job.runner, source, output, segment.start, segment.end);
            }
            written[static_cast<std::size_t>(index)] = 1;
            count_step(job);
        });
    } catch (const std::exception &) {
        if (!job.stop.stopped_at_once())
            throw;
        outcome.status = Status::Stopped;
    }
    for (std::size_t index = 0; index < written.size(); ++index) {
        if (written[index]) {
            outcome.written << name_of(static_cast<std::int64_t>(index));
            ++outcome.pieces;
        }
    }
    if (outcome.pieces < outcome.planned && job.stop.stop_requested())
        outcome.status = Status::Stopped;
    return outcome;
}

// The chapter of fast mode's piece `index`. The segment muxer opens one
// piece per chapter start (on video at the next keyframe, however close
// the starts), so the order tells; when it wrote fewer (a source that ends
// early), the last chapter begun by the time the piece begins, with the
// muxer's slack.
std::size_t chapter_of_piece(std::size_t index, std::size_t pieces, const ChapterPlan &chapters,
                             const TrimWindow &window,
                             const std::vector<tools::ListedPiece> &listed)
{
    const std::size_t count = chapters.titles.size();
    if (pieces == count || listed.size() != pieces)
        return std::min(index, count - 1);
    constexpr double SLACK = 0.1;
    std::size_t chapter = 0;
    for (std::size_t k = 0; k < chapters.plan.boundaries.size(); ++k) {
        if (window.start + chapters.plan.boundaries[k] <= listed[index].start + SLACK)
            chapter = k + 1;
    }
    return std::min(chapter, count - 1);
}

// Fast mode writes numbered pieces; each then gets its chapter's title.
void name_fast_pieces_by_chapter(const QString &out_dir, const ChapterPlan &chapters,
                                 const TrimWindow &window, FileOutcome &outcome,
                                 std::vector<tools::ListedPiece> &listed, const FileJob &job)
{
    if (chapters.titles.empty())
        return;
    const std::size_t pieces = static_cast<std::size_t>(outcome.written.size());
    for (std::size_t i = 0; i < pieces; ++i) {
        const auto at = static_cast<qsizetype>(i);
        const QString title = chapters.titles[chapter_of_piece(i, pieces, chapters, window, listed)];
        const QString titled = titled_piece_name(outcome.written[at], title);
        job.runner->rename_output(native_join(out_dir, outcome.written[at]), native_join(out_dir, titled));
        outcome.written[at] = titled;
        if (i < listed.size())
            listed[i].path = native_join(out_dir, titled);
    }
}

// "<stem>_pieces.csv" beside the pieces, replacing the one of an earlier run.
void write_piece_report(const QString &out_dir, const QString &stem,
                        const std::vector<Segment> &planned, const std::vector<char> &snapped,
                        const QStringList &written, const std::vector<tools::ListedPiece> &muxed,
                        const FileJob &job)
{
    const auto probe = [&out_dir](const QString &piece) -> std::optional<double> {
        try {
            return tools::probe_duration_seconds(native_join(out_dir, piece));
        } catch (const Error &) {
            return std::nullopt;
        }
    };
    const std::vector<PieceRow> rows = piece_rows(written, planned, snapped, muxed, probe);
    const QString file = report_name(stem);
    job.runner->write_output(native_join(out_dir, file), piece_report_csv(rows));
    log(job, piece_report_line(file, rows));
}

// A complete set replaces the earlier one as a whole: pieces of the same
// stem that this run did not write (another count, the other numbering, the
// other mode's extension) go to the trash, never deleted outright.
void trash_earlier_set(const QString &dir, const QString &stem, const QStringList &extensions,
                       const QStringList &written, const FileJob &job)
{
    const QStringList stale = stale_pieces(dir, stem, extensions, written);
    if (stale.isEmpty())
        return;
    const QStringList kept = job.runner->move_to_trash(stale);
    const qsizetype moved = stale.size() - kept.size();
    const QString folder = printable(QDir::toNativeSeparators(dir));
    if (moved > 0) {
        log(job, QCoreApplication::translate("Split", "[提示] 已将上次留下的 %1 个“%2”旧片段移到回收站（%3）")
                     .arg(moved)
                     .arg(printable(stem), folder));
    }
    if (!kept.isEmpty()) {
        log(job, QCoreApplication::translate("Split", "[提示] 上次留下的 %1 个“%2”旧片段无法移到回收站，已保留（%3）")
                     .arg(kept.size())
                     .arg(printable(stem), folder));
    }
}

} // namespace

void cut_pieces_here(std::int64_t count, const StopToken &stop, const PieceCut &cut)
{
    for (std::int64_t index = 0; index < count && !stop.stop_requested(); ++index)
        cut(index);
}

QStringList stale_pieces(const QString &dir, const QString &stem, const QStringList &extensions,
                         const QStringList &written)
{
    // A set may hold a hundred thousand pieces.
    const QSet<QString> kept(written.cbegin(), written.cend());
    QStringList stale;
    const QStringList names = QDir(dir).entryList(QDir::Files | QDir::System);
    for (const QString &name : names) {
        if (is_piece_name_of(stem, name, extensions) && !kept.contains(name))
            stale << native_join(dir, name);
    }
    return stale;
}

FileOutcome process_single_file(const QString &file_path, const ListedSource &listed,
                                const FileJob &job, const QString &stem_override)
{
    const SourceName name = source_name(file_path);
    const QString stem = stem_override.isEmpty() ? name.base : stem_override;
    const FileSettings settings = job.read_settings();
    const CuttingMode mode = settings.mode;

    // A file replaced or changed since the lister probed it would be cut by
    // a length it no longer has.
    const bool unchanged = !listed.stamp || *listed.stamp == file_stamp(file_path);
    const ListedSource known = unchanged ? listed : ListedSource();
    const bool video = is_video(known, name.extension);
    if (mode == CuttingMode::Fast && video)
        log(job, QCoreApplication::translate("Split", VIDEO_NOTICE));
    if (mode == CuttingMode::Precise)
        log(job, QCoreApplication::translate("Split", PRECISE_NOTICE));

    // The folder exists even when the file fails later.
    const QString out_dir = split_output_folder(settings.out_folder, file_path);
    job.runner->make_dirs(out_dir);
    const std::shared_ptr<void> held = job.runner->hold_set(out_dir, stem);
    job.runner->remove_leftovers(out_dir, [&stem](const QString &final_name) {
        return is_output_name_of(stem, final_name);
    });

    const SplitMethod method = settings.split.method;
    std::optional<double> duration;
    if (known.duration && *known.duration > 0.0)
        duration = known.duration;
    const std::optional<bool> has_video = known.has_video;
    // Copies of a MOV-family file leave out its chapter and timecode tracks.
    tools::CopySource source(file_path);
    if (mode != CuttingMode::Precise) {
        if (has_video.has_value()) // the lister read the streams
            source.left_out = known.side_tracks;
        else if (tools::is_mov_family(name.extension))
            source.left_out = tools::probe_media(file_path).side_tracks;
    }
    // Chapters are cut where they are; snapping moves clock positions.
    const bool snap = settings.split.snap.on && method != SplitMethod::Chapters;
    if (needs_duration(settings, name.extension) && !duration)
        duration = tools::probe_duration_seconds(file_path);

    const TrimWindow window = compute_trim_window(duration, settings.head, settings.tail);
    const bool fast = mode == CuttingMode::Fast;
    ChapterPlan chapters;
    if (method == SplitMethod::Chapters)
        chapters = build_chapter_plan(fast, known.chapters ? *known.chapters : tools::probe_chapters(file_path),
                                      window);
    else
        chapters.plan = build_split_plan(fast, settings.split, window);
    if (snap) {
        try {
            snap_plan_to_file(chapters.plan, file_path, printable(name.file_name), window, duration,
                              settings.split.snap, job.reporter);
        } catch (const std::exception &) {
            if (!job.stop.stopped_at_once())
                throw;
            FileOutcome stopped;
            stopped.out_dir = out_dir;
            stopped.status = Status::Stopped;
            return stopped;
        }
    }
    const SplitPlan &plan = chapters.plan;

    std::vector<tools::ListedPiece> muxed;
    FileOutcome outcome =
        fast ? run_fast(source, name, stem, window, plan, method, video, out_dir, job, &muxed)
             : run_segments(source, name, stem, plan, out_dir, mode == CuttingMode::Precise,
                            has_video, window.is_empty(), job, chapters.titles);
    outcome.out_dir = out_dir;
    if (fast)
        name_fast_pieces_by_chapter(out_dir, chapters, window, outcome, muxed, job);
    if (settings.piece_report && outcome.pieces > 0 && !job.runner->dry()) {
        write_piece_report(out_dir, stem,
                           fast ? fast_plan_pieces(plan, window) : plan.segments, plan.snapped,
                           outcome.written, muxed, job);
    }
    if (outcome.status == Status::Done && outcome.pieces > 0) {
        QStringList extensions{name.extension};
        if (!outcome.extension.isEmpty() && outcome.extension != name.extension)
            extensions << outcome.extension;
        else if (mode != CuttingMode::Precise)
            extensions << (video ? QStringLiteral("mp4") : QStringLiteral("m4a"));
        trash_earlier_set(out_dir, stem, extensions, outcome.written, job);
    }
    return outcome;
}

} // namespace mirdavel::split
