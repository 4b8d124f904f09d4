#include "split/file_processor.h"

#include "split/file_steps.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/chapter_plan.h"
#include "split/file_plan.h"
#include "split/piece_report.h"
#include "split/set_record.h"
#include "split/silence_snap.h"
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
    const bool video = is_video(known, name.extension);
    if (mode == CuttingMode::Fast && video)
        log(job, QCoreApplication::translate("Split", VIDEO_NOTICE));
    if (mode == CuttingMode::Precise)
        log(job, QCoreApplication::translate("Split", PRECISE_NOTICE));

    // The folder exists even when the file fails later.
    const QString out_dir = split_output_folder(settings.out_folder, file_path);
    check_path_room(out_dir, wanted_stem, name.extension);
    job.runner->make_dirs(out_dir);
    SourceSet set(out_dir, wanted_stem, file_path, SetKind::Pieces,
                  mode_name(mode), job);
    const QString &stem = set.stem();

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
    // A plan tells the duration, whether the cut needs it or not.
    if ((needs_duration(settings, name.extension) || plan_only) && !duration) {
        duration = tools::probe_duration_seconds(file_path);
        if (job.reporter)
            job.reporter->duration(*duration);
    }

    TrimWindow window = compute_trim_window(duration, settings.head, settings.tail);
    const bool fast = mode == CuttingMode::Fast;
    ChapterPlan chapters;
    if (method == SplitMethod::Chapters) {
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
            FileOutcome stopped;
            stopped.out_dir = out_dir;
            stopped.status = Status::Stopped;
            set.settle(stopped);
            return stopped;
        }
    }
    // FLAC is cut piece by piece in fast mode too, by the plan.
    const bool muxer_decides_last = fast && chapters.plan.form == SplitPlan::Form::FixedInterval
        && name.extension != QLatin1StringView("flac");
    QString only_piece_left_out;
    const double shortest_last =
        leave_out_short_last_piece(chapters.plan, window, muxer_decides_last, file_path, name,
                                   mode == CuttingMode::Precise, job, only_piece_left_out);
    if (plan_only) {
        FilePlan &planned = *plan_only;
        planned.source = file_path;
        planned.duration = duration;
        planned.method = method;
        planned.mode = mode;
        planned.window = window;
        planned.moves = moves;
        const std::optional<QString> nothing =
            nothing_to_cut_line(chapters.plan, fast, window.is_empty(), name);
        planned.skipped = !only_piece_left_out.isEmpty() ? only_piece_left_out : nothing.value_or(QString());
        FileOutcome outcome;
        if (!planned.skipped.isEmpty()) {
            outcome.status = Status::Skipped;
            return outcome;
        }
        planned.pieces = fast ? fast_plan_pieces(chapters.plan, window) : chapters.plan.segments;
        const auto count = static_cast<std::int64_t>(planned.pieces.size());
        if (fast) {
            planned.names = fast_piece_names(stem, name.extension, count, chapters, window);
        } else {
            const QString extension = mode == CuttingMode::Precise
                ? precise_extension(has_video ? *has_video : tools::probe_has_video(file_path))
                : name.extension;
            for (std::int64_t index = 0; index < count; ++index)
                planned.names << segment_piece_name(stem, index, extension, chapters.titles);
        }
        if (method == SplitMethod::Chapters)
            planned.titles = chapters.titles;
        // FLAC is cut piece by piece in fast mode, where it was planned.
        if (fast && video && name.extension != QLatin1StringView("flac")) {
            planned.keyframe_starts = keyframe_bound_starts(planned.pieces, window.start,
                                                            tools::probe_keyframes(file_path),
                                                            tools::SEGMENT_TIME_DELTA);
        }
        outcome.planned = count;
        return outcome;
    }
    if (!only_piece_left_out.isEmpty()) {
        FileOutcome none;
        none.out_dir = out_dir;
        none.status = Status::Skipped;
        return none;
    }
    const SplitPlan &plan = chapters.plan;

    std::vector<tools::ListedPiece> muxed;
    FileOutcome outcome =
        fast ? run_fast(source, name, stem, window, plan, method, video, out_dir, job, &muxed, shortest_last)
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
