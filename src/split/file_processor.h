#pragma once

#include "jobs/event_channel.h"
#include "jobs/job_progress.h"
#include "jobs/params.h"
#include "tools/command_lines.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <optional>

namespace mirdavel::split {

// Video extensions for the fast-mode notice only.
const QStringList &VIDEO_EXTS();

// What per-file processing needs of its job: the parameters (read when the
// file starts, and the encoder settings before each piece), the event
// channel, the job's progress counters and its stop flag.
struct FileJob {
    std::function<jobs::ParamSnapshot()> read_params;
    jobs::EventChannel *result_queue = nullptr;
    jobs::JobProgress *progress = nullptr;
    const std::atomic<bool> *stop_event = nullptr;
};

// Cuts one source into pieces in fast, normal or precise mode and returns
// its output folder. `stem` names the pieces (the base name when empty).
// Failures rise as exceptions with a message.
QString process_single_file(const QString &file_path, std::optional<double> probed_duration,
                            const FileJob &job, const QString &stem = {});

// The encoder settings of precise mode, read from the parameter values: the
// preset ("fast" when empty) and bit rate ("192k" when empty) trimmed, the
// CRF cut to a whole number. A CRF that reads as infinity or not-a-number
// throws mirdavel::Error.
tools::EncoderSettings encoder_settings(const jobs::ParamSnapshot &params);

// The cutting mode the parameters settle on: precise wins over fast.
enum class CuttingMode { Fast, Normal, Precise };
CuttingMode cutting_mode(const jobs::ParamSnapshot &params);

} // namespace mirdavel::split
