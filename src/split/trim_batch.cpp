#include "split/trim_batch.h"

#include "common/error.h"
#include "common/number_text.h"
#include "platform/paths.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/command_lines.h"
#include "tools/probes.h"

namespace mirdavel::split {

namespace {

using platform::native_join;

} // namespace

TrimBatchResult run_trim_batch(const QStringList &sources, const FileJob &job,
                               const std::function<void(const QString &)> &open_directory)
{
    Reporter *const reporter = job.reporter;
    const auto log = [reporter](const QString &line) { report_log(reporter, line); };
    TrimBatchResult result;
    const FileSettings start = job.read_settings();
    const double head = start.head;
    const double tail = start.tail;
    log(QStringLiteral("[仅裁剪] 片头 %1s, 片尾 %2s")
            .arg(default_number_text(head), default_number_text(tail)));

    const QString out_dir =
        native_join(output_base_folder(start.out_folder, sources.first()), QStringLiteral("trim_output"));
    try {
        job.runner->make_dirs(out_dir);
    } catch (const std::exception &e) {
        log(QStringLiteral("[仅裁剪] 无法创建输出文件夹: ") + error_message(e));
        result.failed = static_cast<int>(sources.size());
        return result;
    }

    // One folder serves the whole batch: sources with the same base name
    // would overwrite each other's output.
    const std::vector<StemChoice> stems =
        distinct_stems(sources, QStringList(sources.size(), out_dir));

    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (job.stop.stop_requested()) {
            result.stopped = true;
            break;
        }
        const QString &source = sources[i];
        const SourceName name = source_name(source);
        const StemChoice &stem = stems[static_cast<std::size_t>(i)];
        if (stem.renamed)
            log(renamed_twin_line(name.file_name, stem.stem));
        try {
            const double duration = tools::probe_duration_seconds(source);
            const TrimWindow window = compute_trim_window(duration, head, tail);
            if (window.is_empty()) {
                // Cutting an empty window would copy the whole file instead.
                log(QStringLiteral("[跳过] %1: 去除片头片尾后没有剩余内容").arg(name.file_name));
                continue;
            }
            QString output;
            if (job.read_settings().mode == CuttingMode::Precise) {
                const bool has_video = tools::probe_has_video(source);
                output = native_join(out_dir, QStringLiteral("%1_trim.%2")
                                                  .arg(stem.stem, has_video ? QStringLiteral("mp4")
                                                                            : QStringLiteral("m4a")));
                tools::run_ffmpeg_cut_precise(*job.runner, source, output, window.start, window.end,
                                              has_video, job.read_encoder());
            } else {
                output = native_join(out_dir, QStringLiteral("%1_trim.%2").arg(stem.stem, name.extension));
                tools::run_ffmpeg_cut(*job.runner, source, output, window.start, window.end);
            }
            log(QStringLiteral("[OK] %1 -> %2").arg(name.file_name,
                                                                    source_name(output).file_name));
            ++result.ok;
        } catch (const std::exception &e) {
            log(QStringLiteral("[FAIL] %1: %2").arg(name.file_name, error_message(e)));
            ++result.failed;
        }
    }

    if (job.read_settings().open_folder)
        open_directory(out_dir);
    return result;
}

} // namespace mirdavel::split
