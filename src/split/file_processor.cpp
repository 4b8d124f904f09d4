#include "split/file_processor.h"

#include "split/file_steps.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/chapter_plan.h"
#include "split/piece_report.h"
#include "split/set_record.h"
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

FileOutcome process_single_file(const QString &file_path, const ListedSource &listed,
                                const FileJob &job, const QString &stem_override)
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
                  mode_name(mode), job, settings.name_pattern);
    const QString &stem = set.stem();
    const PieceNaming naming{settings.name_pattern, stem, set.twin_mark(), &set};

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
    if (needs_duration(settings, name.extension) && !duration) {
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
    if (snap) {
        try {
            snap_plan_to_file(chapters.plan, file_path, printable(name.file_name), window, duration,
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
    bool nothing_left = false;
    const double shortest_last =
        leave_out_short_last_piece(chapters.plan, window, muxer_decides_last, file_path, name,
                                   mode == CuttingMode::Precise, job, nothing_left);
    if (nothing_left) {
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
                            has_video, window.is_empty(), job, chapters.titles, naming);
    outcome.out_dir = out_dir;
    if (fast && naming.pattern.empty()) {
        name_fast_pieces_by_chapter(out_dir, chapters, window, outcome, muxed, job);
    } else if (fast) {
        try {
            name_fast_pieces_by_pattern(out_dir, naming, chapters, window, plan, outcome, muxed, job);
        } catch (const std::exception &failure) {
            rethrow_keeping(failure, outcome.pieces);
        }
    }
    if (settings.piece_report && outcome.pieces > 0 && !job.runner->dry()) {
        write_piece_report(out_dir, stem,
                           fast ? fast_plan_pieces(plan, window) : plan.segments, plan.snapped,
                           outcome.written, muxed, job);
    }
    set.settle(outcome);
    return outcome;
}

} // namespace mirdavel::split
