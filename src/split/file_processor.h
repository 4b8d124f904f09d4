#pragma once

#include "common/reporter.h"
#include "common/stop_token.h"
#include "split/split_settings.h"
#include "tools/command_lines.h"
#include "tools/runner.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace mirdavel::split {

// Video extensions for the fast-mode notice only.
const QStringList &VIDEO_EXTS();

// What processing a file needs of its job: its settings (read when the file
// starts), the encoder settings (read before each re-encoded piece; reading
// them throws for a setting that cannot be used), where it reports, its stop
// token and where its media-writing commands go.
struct FileJob {
    std::function<FileSettings()> read_settings;
    std::function<tools::EncoderSettings()> read_encoder;
    Reporter *reporter = nullptr;
    StopToken stop;
    const tools::Runner *runner = &tools::real_runner();
};

// What became of one file that did not fail.
struct FileOutcome {
    enum class Status {
        Done,    // every planned piece written
        Skipped, // nothing to cut; a "[跳过]" line said why
        Stopped, // a stop came before the last piece
    };
    QString out_dir; // where its pieces go; empty when none was made
    Status status = Status::Done;
    std::int64_t pieces = 0;  // pieces written
    std::int64_t planned = 0; // pieces planned; 0 when the plan leaves it to ffmpeg
};

// Cuts one source into pieces in fast, normal or precise mode. `stem` names
// the pieces (the base name when empty). Failures rise as exceptions with a
// message; a run ended by a stop at once counts as stopped.
FileOutcome process_single_file(const QString &file_path, std::optional<double> probed_duration,
                                const FileJob &job, const QString &stem = {});

} // namespace mirdavel::split
