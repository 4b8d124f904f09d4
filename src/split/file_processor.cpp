#include "split/file_processor.h"

#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/batched_split.h"
#include "tools/command_lines.h"
#include "tools/probes.h"

#include <QDateTime>
#include <QFileInfo>

namespace mirdavel::split {

namespace {

const QStringList VIDEO_EXTENSIONS = {
    QStringLiteral("3gp"), QStringLiteral("avi"), QStringLiteral("flv"),  QStringLiteral("m2ts"),
    QStringLiteral("m4v"), QStringLiteral("mkv"), QStringLiteral("mov"),  QStringLiteral("mp4"),
    QStringLiteral("mts"), QStringLiteral("ts"),  QStringLiteral("webm"), QStringLiteral("wmv"),
};

const QString VIDEO_NOTICE = QStringLiteral(
    "[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；"
    "若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。");
const QString PRECISE_NOTICE = QStringLiteral(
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

// The numbered files of a segment run written since it began: the muxer
// decides their count when it cuts at a fixed interval.
std::int64_t count_new_pieces(const QString &pattern, const QDateTime &since)
{
    std::int64_t count = 0;
    while (true) {
        const QFileInfo piece(tools::_pattern_to_first_file(pattern, count + 1));
        if (!piece.exists() || piece.lastModified() < since)
            return count;
        ++count;
    }
}

FileOutcome run_fast(const QString &file_path, const SourceName &name, const QString &stem,
                     const TrimWindow &window, const SplitPlan &plan, bool method_is_equal_parts,
                     const QString &out_dir, const FileJob &job)
{
    const QString pattern =
        native_join(out_dir, segment_pattern_name(stem, name.extension));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    // A second off for file systems that keep whole seconds.
    const QDateTime started = QDateTime::currentDateTimeUtc().addSecs(-1);
    try {
        switch (plan.form) {
        case SplitPlan::Form::Skip:
        case SplitPlan::Form::Segments:
            return skipped(job, QStringLiteral("[跳过] %1 无有效时长").arg(printable(name.file_name)));
        case SplitPlan::Form::FixedInterval:
            log(job, QStringLiteral("[极速] 固定秒数切割，segment_time=%1s")
                         .arg(default_number_text(plan.interval)));
            tools::run_ffmpeg_segment_fixed_time(*job.runner, file_path, pattern, plan.interval,
                                                 window.start, window.end);
            outcome.pieces = count_new_pieces(pattern, started);
            break;
        case SplitPlan::Form::Boundaries: {
            if (method_is_equal_parts) {
                log(job, QStringLiteral("[极速] 均等份切割，parts=%1").arg(plan.parts));
            } else {
                log(job, QStringLiteral("[极速] 随机切割，范围=%1-%2s，边界数=%3")
                             .arg(default_number_text(plan.min_seconds),
                                  default_number_text(plan.max_seconds))
                             .arg(plan.boundaries.size()));
            }
            const tools::SegmentRuns runs = tools::run_ffmpeg_segment_times_batched(
                *job.runner, file_path, pattern, plan.boundaries, window.start, window.end,
                tools::DEFAULT_MAX_CHARS, tools::DEFAULT_MAX_POINTS, job.reporter, job.stop,
                &outcome.pieces);
            outcome.planned = runs.planned;
            if (runs.stopped) {
                outcome.status = Status::Stopped;
                return outcome;
            }
            break;
        }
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

FileOutcome run_segments(const QString &file_path, const SourceName &name, const QString &stem,
                         const SplitPlan &plan, const QString &out_dir, bool precise,
                         bool window_empty, const FileJob &job)
{
    if (plan.segments.empty()) {
        if (window_empty)
            return skipped(job, QStringLiteral("[跳过] %1 无有效时长").arg(printable(name.file_name)));
        return skipped(job, QStringLiteral("[跳过] %1 不足一个完整片段（未保留最后不足时长的片段）")
                                .arg(printable(name.file_name)));
    }
    if (job.reporter)
        job.reporter->raise_total(static_cast<std::int64_t>(plan.segments.size()));
    FileOutcome outcome;
    outcome.out_dir = out_dir;
    outcome.planned = static_cast<std::int64_t>(plan.segments.size());
    try {
        bool has_video = false;
        QString extension = name.extension;
        if (precise) {
            has_video = tools::probe_has_video(file_path);
            extension = has_video ? QStringLiteral("mp4") : QStringLiteral("m4a");
        }
        int index = 0;
        for (const Segment &segment : plan.segments) {
            if (job.stop.stop_requested()) {
                outcome.status = Status::Stopped;
                return outcome;
            }
            ++index;
            const QString output =
                native_join(out_dir, piece_name(stem, index, extension));
            if (precise) {
                const tools::EncoderSettings settings = job.read_encoder();
                tools::run_ffmpeg_cut_precise(*job.runner, file_path, output, segment.start,
                                              segment.end, has_video, settings);
            } else {
                tools::run_ffmpeg_cut(*job.runner, file_path, output, segment.start, segment.end);
            }
            ++outcome.pieces;
            count_step(job);
        }
    } catch (const std::exception &) {
        if (!job.stop.stopped_at_once())
            throw;
        outcome.status = Status::Stopped;
    }
    return outcome;
}

} // namespace

const QStringList &VIDEO_EXTS()
{
    return VIDEO_EXTENSIONS;
}

FileOutcome process_single_file(const QString &file_path, std::optional<double> probed_duration,
                                const FileJob &job, const QString &stem_override)
{
    const SourceName name = source_name(file_path);
    const QString stem = stem_override.isEmpty() ? name.base : stem_override;
    const FileSettings settings = job.read_settings();
    const CuttingMode mode = settings.mode;

    if (mode == CuttingMode::Fast && VIDEO_EXTENSIONS.contains(name.extension))
        log(job, VIDEO_NOTICE);
    if (mode == CuttingMode::Precise)
        log(job, PRECISE_NOTICE);

    // The folder exists even when the file fails later.
    const QString out_dir = split_output_folder(settings.out_folder, file_path);
    job.runner->make_dirs(out_dir);
    const std::shared_ptr<void> held = job.runner->hold_set(out_dir, stem);

    const SplitMethod method = settings.split.method;
    const double tail = settings.tail;

    std::optional<double> duration;
    if (probed_duration && *probed_duration > 0.0)
        duration = probed_duration;
    const bool needs_duration =
        !(mode == CuttingMode::Fast && method == SplitMethod::FixedSeconds && !(tail > 0.0));
    if (needs_duration && !duration)
        duration = tools::probe_duration_seconds(file_path);

    const TrimWindow window = compute_trim_window(duration, settings.head, tail);
    const SplitPlan plan = build_split_plan(mode == CuttingMode::Fast, settings.split, window);

    FileOutcome outcome =
        mode == CuttingMode::Fast
        ? run_fast(file_path, name, stem, window, plan, method == SplitMethod::EqualParts, out_dir, job)
        : run_segments(file_path, name, stem, plan, out_dir, mode == CuttingMode::Precise,
                       window.is_empty(), job);
    outcome.out_dir = out_dir;
    return outcome;
}

} // namespace mirdavel::split
