/*
 * Converts a snapshot of entry texts into the typed values a job runs on. The readers in the
 * parameter table fill one JobSettings, and the narrower getters build that whole struct to hand
 * out one part. An unusable encoder value travels as text and becomes an exception only where the
 * encoder part is asked for, so the file part stays readable.
 */
#include "jobs/typed_settings.h"

#include "common/error.h"
#include "common/number_text.h"
#include "jobs/param_table.h"

#include <QCoreApplication>
#include <QDir>

namespace mirdavel::jobs {

JobSettings job_settings(const ParamSnapshot &params)
{
    JobSettings settings;
    for (const ParamRow &row : param_table()) {
        if (row.read)
            row.read(row, params, settings);
    }
    return settings;
}

split::PartsCount parts_count(const QString &parts_text)
{
    const QString text = parts_text.isEmpty() ? QStringLiteral("2") : parts_text;
    const std::optional<std::int64_t> value = parse_whole_number(text);
    if (!value)
        return {2, QCoreApplication::translate("Jobs", "份数“%1”不是有效的整数").arg(text)};
    // A parsed -3 or 0 gives 1, while 5 stays 5.
    return {*value < 1 ? 1 : *value, {}};
}

QString output_folder(const QString &out_entry)
{
    const QString typed = out_entry.trimmed();
    if (typed.isEmpty())
        return {};
    // A relative entry is resolved against the process's current folder at the time of the call.
    return QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(typed)));
}

split::CuttingMode cutting_mode(const ParamSnapshot &params)
{
    // Precise wins when both flags are set.
    if (params.precise_mode_var)
        return split::CuttingMode::Precise;
    return params.fast_mode_var ? split::CuttingMode::Fast : split::CuttingMode::Normal;
}

split::FileSettings file_settings(const ParamSnapshot &params)
{
    return job_settings(params).file;
}

tools::EncoderSettings encoder_settings(const ParamSnapshot &params)
{
    const JobSettings settings = job_settings(params);
    if (!settings.encoder_error.isEmpty())
        throw Error(settings.encoder_error);
    return settings.encoder;
}

split::FileJob file_job(std::function<JobSettings()> settings, Reporter *reporter, StopToken stop,
                        const tools::Runner &runner, const outputs::OutputFolders &folders)
{
    split::FileJob job;
    // Captured by copy, so the callback stays usable after file_job() returns.
    job.read_settings = [settings] { return settings().file; };
    job.read_encoder = [settings] {
        const JobSettings now = settings();
        if (!now.encoder_error.isEmpty())
            throw Error(now.encoder_error);
        return now.encoder;
    };
    job.reporter = reporter;
    job.stop = stop;
    // Only addresses are kept: the runner and the folders must outlive the job.
    job.runner = &runner;
    job.outputs = &folders;
    return job;
}

} // namespace mirdavel::jobs
