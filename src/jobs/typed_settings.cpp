#include "jobs/typed_settings.h"

#include "common/error.h"
#include "common/number_text.h"

#include <QCoreApplication>
#include <QDir>

#include <cmath>

namespace mirdavel::jobs {

split::PartsCount parts_count(const QString &parts_text)
{
    const QString text = parts_text.isEmpty() ? QStringLiteral("2") : parts_text;
    const std::optional<std::int64_t> value = parse_whole_number(text);
    if (!value)
        return {2, QCoreApplication::translate("Jobs", "份数“%1”不是有效的整数").arg(text)};
    return {*value < 1 ? 1 : *value, {}};
}

QString output_folder(const QString &out_entry)
{
    const QString typed = out_entry.trimmed();
    if (typed.isEmpty())
        return {};
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(typed)));
}

split::CuttingMode cutting_mode(const ParamSnapshot &params)
{
    if (params.precise_mode_var)
        return split::CuttingMode::Precise;
    return params.fast_mode_var ? split::CuttingMode::Fast : split::CuttingMode::Normal;
}

split::SnapSettings snap_settings(const ParamSnapshot &params)
{
    split::SnapSettings snap;
    snap.on = params.snap_silence_var != 0;
    snap.radius = _get_float(params.snap_radius_entry, 5.0);
    // A threshold is a level below full scale: negative, and read as typed.
    snap.threshold_db = parse_float_text(params.silence_db_entry).value_or(-35.0);
    snap.min_silence = _get_float(params.silence_min_entry, 0.4);
    return snap;
}

split::FileSettings file_settings(const ParamSnapshot &params)
{
    split::FileSettings settings;
    settings.out_folder = output_folder(params.out_entry);
    settings.mode = cutting_mode(params);
    settings.head = _get_float(params.trim_head_entry, 0.0);
    settings.tail = _get_float(params.trim_tail_entry, 0.0);
    settings.open_folder = params.open_folder_var != 0;
    settings.piece_report = params.piece_report_var != 0;

    split::SplitSettings &split = settings.split;
    split.method = params.split_method;
    split.parts = parts_count(params.parts_entry);
    split.seconds = _get_float(params.seconds_entry, 10.0);
    split.min_seconds = _get_float(params.min_seconds_entry, 5.0);
    // A maximum below the minimum draws the minimum; a not-a-number maximum
    // never wins the comparison.
    const double max = _get_float(params.max_seconds_entry, 15.0);
    split.max_seconds = max > split.min_seconds ? max : split.min_seconds;
    split.keep_last = params.keep_last != 0;
    split.snap = snap_settings(params);
    return settings;
}

tools::EncoderSettings encoder_settings(const ParamSnapshot &params)
{
    const QString preset = params.encode_preset_var.isEmpty() ? QStringLiteral("fast")
                                                              : params.encode_preset_var;
    const QString bitrate = params.audio_bitrate_entry.isEmpty() ? QStringLiteral("192k")
                                                                 : params.audio_bitrate_entry;
    const double crf = _get_float(params.encode_crf_entry, 23.0);
    if (!std::isfinite(crf))
        throw Error(QCoreApplication::translate("Jobs", "CRF 不是有效数字：%1").arg(params.encode_crf_entry));
    return {preset.trimmed(), std::trunc(crf), bitrate.trimmed()};
}

split::FileJob file_job(std::function<ParamSnapshot()> read_params, Reporter *reporter,
                        StopToken stop, const tools::Runner &runner,
                        std::optional<QString> out_folder)
{
    split::FileJob job;
    job.read_settings = [read_params, out_folder] {
        split::FileSettings settings = file_settings(read_params());
        if (out_folder)
            settings.out_folder = *out_folder;
        return settings;
    };
    job.read_encoder = [read_params] { return encoder_settings(read_params()); };
    job.reporter = reporter;
    job.stop = stop;
    job.runner = &runner;
    return job;
}

} // namespace mirdavel::jobs
