#include "split/trim_batch.h"

#include "common/error.h"
#include "split/file_processor.h"
#include "split/number_text.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/command_lines.h"
#include "tools/media_path.h"
#include "tools/probes.h"

#include <QDir>

namespace mirdavel::split {

namespace {

void log(jobs::EventChannel *channel, const QString &text)
{
    jobs::post_log(channel, text);
}

} // namespace

TrimBatchResult run_trim_batch(const QStringList &sources,
                               const std::function<jobs::ParamSnapshot()> &read_params,
                               jobs::EventChannel *result_queue,
                               const std::function<void(const QString &)> &open_directory,
                               const std::atomic<bool> *stop)
{
    TrimBatchResult result;
    const jobs::ParamSnapshot start = read_params();
    const double head = _get_float(start.trim_head_entry, 0.0);
    const double tail = _get_float(start.trim_tail_entry, 0.0);
    log(result_queue, QStringLiteral("[仅裁剪] 片头 %1s, 片尾 %2s")
                          .arg(default_number_text(head), default_number_text(tail)));

    const QString out_dir = QDir::toNativeSeparators(
        output_base_folder(start.out_entry, sources.first()) + QStringLiteral("/trim_output"));
    try {
        tools::make_dirs(out_dir);
    } catch (const std::exception &e) {
        log(result_queue, QStringLiteral("[仅裁剪] 无法创建输出文件夹: ") + error_message(e));
        result.failed = static_cast<int>(sources.size());
        return result;
    }

    // One folder serves the whole batch: sources with the same base name
    // would overwrite each other's output.
    const std::vector<StemChoice> stems =
        distinct_stems(sources, QStringList(sources.size(), out_dir));

    for (qsizetype i = 0; i < sources.size(); ++i) {
        if (stop && stop->load()) {
            result.stopped = true;
            break;
        }
        const QString &source = sources[i];
        const SourceName name = source_name(source);
        const StemChoice &stem = stems[static_cast<std::size_t>(i)];
        if (stem.renamed)
            log(result_queue, renamed_twin_line(name.file_name, stem.stem));
        try {
            const double duration = tools::probe_duration_seconds(source);
            const TrimWindow window = compute_trim_window(duration, head, tail);
            if (window.is_empty()) {
                // Cutting an empty window would copy the whole file instead.
                log(result_queue,
                    QStringLiteral("[跳过] %1: 去除片头片尾后没有剩余内容").arg(name.file_name));
                continue;
            }
            const jobs::ParamSnapshot params = read_params();
            QString output;
            if (params.precise_mode_var) {
                const bool has_video = tools::probe_has_video(source);
                output = QDir::toNativeSeparators(
                    out_dir + QStringLiteral("/%1_trim.%2")
                                  .arg(stem.stem, has_video ? QStringLiteral("mp4")
                                                            : QStringLiteral("m4a")));
                tools::run_ffmpeg_cut_precise(source, output, window.start, window.end, has_video,
                                              encoder_settings(params));
            } else {
                output = QDir::toNativeSeparators(
                    out_dir + QStringLiteral("/%1_trim.%2").arg(stem.stem, name.extension));
                tools::run_ffmpeg_cut(source, output, window.start, window.end);
            }
            log(result_queue, QStringLiteral("[OK] %1 -> %2").arg(name.file_name,
                                                                    source_name(output).file_name));
            ++result.ok;
        } catch (const std::exception &e) {
            log(result_queue, QStringLiteral("[FAIL] %1: %2").arg(name.file_name, error_message(e)));
            ++result.failed;
        }
    }

    if (read_params().open_folder_var)
        open_directory(out_dir);
    return result;
}

} // namespace mirdavel::split
