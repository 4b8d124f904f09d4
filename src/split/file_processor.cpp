#include "split/file_processor.h"

#include "split/file_steps.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "sources/source_files.h"
#include "split/chapter_plan.h"
#include "split/cue_source.h"
#include "split/file_plan.h"
#include "split/piece_report.h"
#include "split/set_record.h"
#include "split/silence_snap.h"
#include "split/size_limit.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/batched_split.h"
#include "tools/chapters.h"
#include "tools/command_lines.h"
#include "tools/dry_runner.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirdavel::split {

namespace {

const char VIDEO_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；"
    "若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。");
const char PRECISE_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[精确模式] 已启用重编码切割：切点更准确但速度更慢；输出将为 mp4（视频）/m4a（音频）。");

QString mode_name(CuttingMode mode)
{
    switch (mode) {
    case CuttingMode::Fast:
        return QStringLiteral("fast");
    case CuttingMode::Precise:
        return QStringLiteral("precise");
    case CuttingMode::Normal:
        break;
    }
    return QStringLiteral("normal");
}

} // namespace

using platform::native_join;
using Status = FileOutcome::Status;

namespace steps {

void log(const FileJob &job, const QString &text)
{
    report_log(job.reporter, text);
}

void count_step(const FileJob &job)
{
    if (job.reporter)
        job.reporter->step();
}

FileOutcome skipped(const FileJob &job, const QString &line)
{
    log(job, line);
    FileOutcome outcome;
    outcome.status = Status::Skipped;
    return outcome;
}

} // namespace steps

using namespace steps;

namespace {

// One audio file cut into pieces of the set's stem: the source itself, or
// one of the files of its cue sheet.
struct CutTarget {
    QString path;        // the media cut
    SourceName name;     // the source's names, with the extension of the media cut
    ListedSource known;  // what the lister learned of the media
    const std::vector<tools::Chapter> *tracks = nullptr; // a cue sheet's, when cut at one
    const CueSheet *sheet = nullptr;
    std::int64_t sheet_tracks = 0;
};

struct CutResult {
    FileOutcome outcome;
    std::vector<Segment> planned;
    std::vector<char> snapped;
    std::vector<tools::ListedPiece> muxed;
};

// The log line that says which sheet a source is cut at, and how it was read.
QString cue_sheet_line(const SourceName &name, const CueSource &cue)
{
    std::size_t tracks = 0;
    for (const CueAudio &audio : cue.audio)
        tracks += audio.tracks.size();
    return QCoreApplication::translate("Split", "[CUE] %1：使用 %2（编码 %3），%4 条音轨")
        .arg(printable(name.file_name), printable(QFileInfo(cue.sheet_path).fileName()), cue.encoding)
        .arg(tracks);
}

// What cutting a target would do, as a plan.
FilePlan plan_of(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                 const ChapterPlan &chapters, const TrimWindow &window, std::optional<double> duration,
                 std::vector<BoundaryMove> moves, const QString &only_piece_left_out)
{
    const QString &stem = naming.stem;
    const SourceName &name = target.name;
    const QString &file_path = target.path;
    const bool fast = settings.mode == CuttingMode::Fast;
    FilePlan planned;
    planned.source = file_path;
    planned.duration = duration;
    planned.method = settings.split.method;
    planned.mode = settings.mode;
    planned.window = window;
    planned.moves = std::move(moves);
    const std::optional<QString> nothing = nothing_to_cut_line(chapters.plan, fast, window.is_empty(), name);
    planned.skipped = !only_piece_left_out.isEmpty() ? only_piece_left_out : nothing.value_or(QString());
    if (!planned.skipped.isEmpty())
        return planned;
    planned.pieces = fast ? fast_plan_pieces(chapters.plan, window) : chapters.plan.segments;
    const auto count = static_cast<std::int64_t>(planned.pieces.size());
    const std::optional<bool> has_video = target.known.has_video;
    const QString extension = settings.mode == CuttingMode::Precise
        ? precise_extension(has_video ? *has_video : tools::probe_has_video(file_path))
        : name.extension;
    if (!naming.pattern.empty()) {
        // Named as the job would name them, without claiming the names.
        PieceNaming unclaimed = naming;
        unclaimed.set = nullptr;
        std::vector<PieceFacts> facts;
        for (std::size_t index = 0; index < planned.pieces.size(); ++index) {
            facts.push_back({planned.pieces[index].start, planned.pieces[index].end,
                             index < chapters.titles.size() ? chapters.titles[index] : QString()});
        }
        planned.names = pattern_names(unclaimed, facts, extension);
    } else if (fast) {
        planned.names = fast_piece_names(stem, name.extension, count, chapters, window);
    } else {
        for (std::int64_t index = 0; index < count; ++index)
            planned.names << segment_piece_name(stem, index, extension, chapters);
    }
    if (cuts_at_marks(settings.split.method))
        planned.titles = chapters.titles;
    // FLAC is cut piece by piece in fast mode, where it was planned.
    if (fast && is_video(target.known, name.extension) && name.extension != QLatin1StringView("flac")) {
        planned.keyframe_starts = keyframe_bound_starts(planned.pieces, window.start,
                                                        tools::probe_keyframes(file_path),
                                                        tools::SEGMENT_TIME_DELTA);
    }
    return planned;
}

// A cue sheet's audio files make one plan: their pieces follow each other,
// each timed in its own file.
void add_plan(FilePlan &all, FilePlan &&one)
{
    if (all.source.isEmpty()) {
        all = std::move(one);
        return;
    }
    if (!one.skipped.isEmpty())
        return;
    all.skipped.clear();
    const auto append = [](auto &to, const auto &from) { to.insert(to.end(), from.begin(), from.end()); };
    append(all.pieces, one.pieces);
    append(all.moves, one.moves);
    append(all.titles, one.titles);
    all.names += one.names;
    if (one.keyframe_starts) {
        if (!all.keyframe_starts)
            all.keyframe_starts.emplace();
        append(*all.keyframe_starts, *one.keyframe_starts);
    }
}

// Cuts one target once; with `plan_only` it adds the target's plan to that
// instead of cutting.
CutResult cut_once(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                     const QString &out_dir, const FileJob &job, FilePlan *plan_only)
{
    const QString &stem = naming.stem;
    const SourceName &name = target.name;
    const QString &file_path = target.path;
    const ListedSource &known = target.known;
    const CuttingMode mode = settings.mode;
    const bool video = is_video(known, name.extension);
    CutResult result;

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
    const bool snap = settings.split.snap.on && !cuts_at_marks(method);
    // A plan tells the duration, whether the cut needs it or not.
    if ((needs_duration(settings, name.extension) || plan_only) && !duration) {
        duration = tools::probe_duration_seconds(file_path);
        if (job.reporter)
            job.reporter->duration(*duration);
    }

    TrimWindow window = compute_trim_window(duration, settings.head, settings.tail);
    const bool fast = mode == CuttingMode::Fast;
    ChapterPlan chapters;
    if (target.tracks) {
        chapters = build_chapter_plan(fast, *target.tracks, window, {}, false);
        chapters.number_width = cue_number_width(*target.tracks);
        const auto numbered = static_cast<std::int64_t>(std::pow(10, chapters.number_width - 1));
        fit_titles(chapters, title_room(out_dir, stem, name.extension,
                                        std::max(numbered, static_cast<std::int64_t>(chapters.titles.size())),
                                        fast));
    } else if (method == SplitMethod::Chapters) {
        chapters = build_chapter_plan(fast, known.chapters ? *known.chapters : tools::probe_chapters(file_path),
                                      window);
        fit_titles(chapters, title_room(out_dir, stem, name.extension,
                                        static_cast<std::int64_t>(chapters.titles.size()), fast));
    } else {
        chapters.plan = build_split_plan(fast, settings.split, window);
    }
    if (is_shortened_stem(name.base, stem) || chapters.titles_cut)
        log(job, shortened_names_line(printable(name.file_name), stem));
    std::vector<BoundaryMove> moves;
    if (snap) {
        try {
            moves = snap_plan_to_file(chapters.plan, file_path, printable(name.file_name), window, duration,
                                      settings.split.snap, job.reporter);
        } catch (const EndedByStop &) {
            result.outcome.out_dir = out_dir;
            result.outcome.status = Status::Stopped;
            return result;
        }
    }
    // FLAC is cut piece by piece in fast mode too, by the plan.
    const bool by_cuts = fast_cuts_piece_by_piece(settings, name.extension);
    const bool muxer_decides_last = fast && chapters.plan.form == SplitPlan::Form::FixedInterval && !by_cuts;
    QString only_piece_left_out;
    const double shortest_last =
        leave_out_short_last_piece(chapters.plan, window, muxer_decides_last, file_path, name,
                                   mode == CuttingMode::Precise, job, only_piece_left_out);
    if (plan_only) {
        add_plan(*plan_only, plan_of(target, settings, naming, chapters, window, duration, std::move(moves),
                                     only_piece_left_out));
        result.outcome.status = plan_only->skipped.isEmpty() ? Status::Done : Status::Skipped;
        result.outcome.planned = static_cast<std::int64_t>(plan_only->pieces.size());
        return result;
    }
    if (!only_piece_left_out.isEmpty()) {
        result.outcome.out_dir = out_dir;
        result.outcome.status = Status::Skipped;
        return result;
    }
    const SplitPlan &plan = chapters.plan;
    const PieceTagging tagging{settings.piece_tags, target.sheet, target.sheet_tracks};

    result.outcome =
        fast ? run_fast(source, name, stem, window, plan, method, video, out_dir, job, &result.muxed, shortest_last,
                        by_cuts, chapters, naming, tagging)
             : run_segments(source, name, stem, plan, out_dir, mode == CuttingMode::Precise,
                            has_video, window.is_empty(), job, chapters, naming, tagging);
    result.outcome.out_dir = out_dir;
    if (fast && naming.pattern.empty()) {
        name_fast_pieces_by_chapter(out_dir, stem, chapters, window, result.outcome, result.muxed, job);
    } else if (fast) {
        try {
            name_fast_pieces_by_pattern(out_dir, naming, chapters, window, plan, result.outcome, result.muxed, job);
        } catch (const std::exception &failure) {
            rethrow_keeping(failure, result.outcome.pieces);
        }
    }
    if (fast && !by_cuts)
        tag_fast_pieces(out_dir, tagging, chapters, window, result.outcome, result.muxed, job);
    result.planned = fast ? fast_plan_pieces(plan, window) : plan.segments;
    result.snapped = plan.snapped;
    return result;
}

// The largest of the pieces a cut wrote: its name and size.
struct LargestPiece {
    QString name;
    qint64 bytes = -1;
};

LargestPiece largest_piece(const QString &out_dir, const QStringList &written)
{
    LargestPiece largest;
    for (const QString &piece : written) {
        const qint64 bytes = QFileInfo(native_join(out_dir, piece)).size();
        if (bytes > largest.bytes)
            largest = {piece, bytes};
    }
    return largest;
}

// Pieces under a size: equal parts, as many as the source's mean rate (its
// size over its duration) asks for under the limit. What was written is
// then weighed, and while a piece is over the limit the file is cut again
// into more pieces, at the rate of that piece: in fast mode its boundaries
// move with the new count, in the others every piece is cut anew, so they
// stay equal in length. The earlier cut's pieces are removed before the
// next: this run wrote them, and they are too large. A cut that cannot make its
// largest piece smaller has met a run of frames (a keyframe interval, in a
// copy) that no cut divides.
CutResult cut_under_size(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                         const QString &out_dir, const FileJob &job, FilePlan *plan_only)
{
    const std::int64_t limit = settings.split.max_size;
    CutTarget measured = target;
    if (!measured.known.duration || !(*measured.known.duration > 0.0)) {
        measured.known.duration = tools::probe_duration_seconds(target.path);
        if (job.reporter)
            job.reporter->duration(*measured.known.duration);
    }
    const double duration = *measured.known.duration;
    const TrimWindow window = compute_trim_window(duration, settings.head, settings.tail);
    const qint64 source_bytes = QFileInfo(target.path).size();
    FileSettings pass = settings;
    pass.split.method = SplitMethod::EqualParts;
    std::int64_t count = pieces_for_size(window.length.value_or(0.0), duration, source_bytes, limit);
    const QString file = printable(target.name.file_name);
    const bool weighed = !plan_only && !job.runner->dry();
    QStringList earlier;
    std::optional<qint64> earlier_largest;
    for (int round = 1;; ++round) {
        pass.split.parts = {count, {}};
        QString line = QCoreApplication::translate("Split", "[按大小] %1：上限 %2，第 %3 轮切成 %4 份")
                           .arg(file, byte_size_text(limit))
                           .arg(round)
                           .arg(count);
        if (!weighed)
            line += QCoreApplication::translate("Split", "（按码率估算；试运行不写出文件，无法检查片段大小）");
        log(job, line);
        // The earlier cut's pieces go first: a cut that then fails or
        // stops leaves only its own pieces, never two numberings mixed.
        for (const QString &name : std::as_const(earlier))
            job.runner->remove_output(native_join(out_dir, name));
        CutResult result = cut_once(measured, pass, naming, out_dir, job, plan_only);
        if (plan_only)
            plan_only->method = SplitMethod::MaxSize;
        if (!weighed)
            return result;
        earlier = result.outcome.written;
        if (result.outcome.status != Status::Done)
            return result;
        const LargestPiece largest = largest_piece(out_dir, result.outcome.written);
        if (largest.bytes <= limit)
            return result;
        const qint64 written = result.outcome.pieces;
        if (earlier_largest && largest.bytes >= *earlier_largest) {
            throw PartialFailure(
                QCoreApplication::translate("Split", "片段“%1”有 %2，超过大小上限 %3，且无法再切小：一段不可分开的帧"
                                                     "（复制时为一个关键帧间隔）就超过了上限。请调大上限，或改用精确模式")
                    .arg(printable(largest.name), byte_size_text(largest.bytes), byte_size_text(limit)),
                written);
        }
        if (round == MAX_SIZE_PASSES) {
            throw PartialFailure(QCoreApplication::translate("Split", "切分 %1 轮后片段“%2”仍有 %3，超过大小上限 %4")
                                     .arg(round)
                                     .arg(printable(largest.name), byte_size_text(largest.bytes),
                                          byte_size_text(limit)),
                                 written);
        }
        log(job, QCoreApplication::translate("Split", "[按大小] %1：片段“%2”有 %3，超过上限，重新切分")
                     .arg(file, printable(largest.name), byte_size_text(largest.bytes)));
        earlier_largest = largest.bytes;
        count = next_piece_count(count, largest.bytes, limit);
    }
}

CutResult cut_target(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                     const QString &out_dir, const FileJob &job, FilePlan *plan_only)
{
    if (settings.split.method == SplitMethod::MaxSize)
        return cut_under_size(target, settings, naming, out_dir, job, plan_only);
    return cut_once(target, settings, naming, out_dir, job, plan_only);
}

// The pieces of several audio files of one sheet, as one set: a stop or a
// failure ends the sheet, keeping what was written.
void add_cut(CutResult &all, CutResult &&one)
{
    FileOutcome &outcome = all.outcome;
    outcome.pieces += one.outcome.pieces;
    outcome.planned += one.outcome.planned;
    outcome.written += one.outcome.written;
    if (!one.outcome.extension.isEmpty())
        outcome.extension = one.outcome.extension;
    if (one.outcome.status == Status::Stopped || outcome.status == Status::Skipped)
        outcome.status = one.outcome.status;
    all.planned.insert(all.planned.end(), one.planned.begin(), one.planned.end());
    all.snapped.insert(all.snapped.end(), one.snapped.begin(), one.snapped.end());
    all.muxed.insert(all.muxed.end(), one.muxed.begin(), one.muxed.end());
}

// Processes a file up to its plan, and then cuts it; with `plan_only` it
// fills that in instead of cutting.
FileOutcome process_file(const QString &file_path, const ListedSource &listed, const FileJob &job,
                         const QString &stem_override, FilePlan *plan_only)
{
    const SourceName name = source_name(file_path);
    const QString wanted_stem = stem_override.isEmpty() ? fitted_stem(name.base, name.extension) : stem_override;
    const FileSettings settings = job.read_settings();
    const CuttingMode mode = settings.mode;

    // A file replaced or changed since the lister probed it would be cut by
    // a length it no longer has.
    const bool unchanged = !listed.stamp || *listed.stamp == file_stamp(file_path);
    const ListedSource known = unchanged ? listed : ListedSource();

    std::vector<CutTarget> targets;
    std::optional<CueSource> cue;
    if (settings.split.method == SplitMethod::Cue) {
        cue = resolve_cue_source(file_path);
        log(job, cue_sheet_line(name, *cue));
        for (const QString &note : cue->notes)
            log(job, note);
        std::int64_t tracks = 0;
        for (const CueAudio &audio : cue->audio)
            tracks += static_cast<std::int64_t>(audio.tracks.size());
        for (const CueAudio &audio : cue->audio) {
            const bool itself = audio.path == sources::normalized_path(file_path);
            SourceName cut_name = name;
            cut_name.extension = source_name(audio.path).extension;
            targets.push_back({audio.path, cut_name, itself ? known : ListedSource(), &audio.tracks, &cue->sheet,
                               tracks});
        }
    } else {
        if (sources::is_cue_sheet_path(file_path))
            throw Error(QCoreApplication::translate("Split", "CUE 文件只能按CUE分轨处理"));
        targets.push_back({file_path, name, known, nullptr});
    }

    const bool video = is_video(targets.front().known, targets.front().name.extension);
    if (mode == CuttingMode::Fast && video)
        log(job, QCoreApplication::translate("Split", VIDEO_NOTICE));
    if (mode == CuttingMode::Precise)
        log(job, QCoreApplication::translate("Split", PRECISE_NOTICE));

    // The folder exists even when the file fails later.
    const QString out_dir = split_output_folder(settings.out_folder, file_path);
    check_path_room(out_dir, wanted_stem, targets.front().name.extension);
    job.runner->make_dirs(out_dir);
    SourceSet set(out_dir, wanted_stem, file_path, SetKind::Pieces,
                  mode_name(mode), job, settings.name_pattern);
    const QString &stem = set.stem();
    const PieceNaming naming{settings.name_pattern, stem, set.twin_mark(), &set};

    CutResult all;
    all.outcome.out_dir = out_dir;
    all.outcome.status = targets.size() > 1 ? Status::Skipped : Status::Done;
    for (const CutTarget &target : targets) {
        try {
            CutResult one = cut_target(target, settings, naming, out_dir, job, plan_only);
            if (targets.size() == 1)
                all = std::move(one);
            else
                add_cut(all, std::move(one));
        } catch (const std::exception &failure) {
            if (all.outcome.pieces == 0)
                throw;
            throw PartialFailure(error_message(failure), all.outcome.pieces + kept_pieces(failure));
        }
        if (all.outcome.status == Status::Stopped)
            break;
    }
    FileOutcome &outcome = all.outcome;
    outcome.out_dir = out_dir;
    if (plan_only)
        return outcome;
    if (settings.piece_report && outcome.pieces > 0 && !job.runner->dry())
        write_piece_report(out_dir, stem, all.planned, all.snapped, outcome.written, all.muxed, job);
    set.settle(outcome);
    return outcome;
}

} // namespace

FileOutcome process_single_file(const QString &file_path, const ListedSource &listed,
                                const FileJob &job, const QString &stem_override)
{
    return process_file(file_path, listed, job, stem_override, nullptr);
}

FilePlan plan_single_file(const QString &file_path, const ListedSource &listed, const FileJob &job,
                          const QString &stem_override)
{
    // Nothing is made, written or run: only probes and the folder's names
    // are read.
    static const tools::DryRunner nothing_written([](const QStringList &) {});
    FileJob planning = job;
    planning.runner = &nothing_written;
    FilePlan plan;
    process_file(file_path, listed, planning, stem_override, &plan);
    return plan;
}

} // namespace mirdavel::split
