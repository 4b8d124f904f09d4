#pragma once

#include "jobs/params.h"
#include "split/file_processor.h"
#include "split/split_settings.h"
#include "tools/command_lines.h"

#include <QString>

#include <functional>
#include <optional>

// Where the texts typed into the window's entries (or given on the command
// line) become the typed settings that the layers below work with.
namespace mirdavel::jobs {

// The parts entry: empty text means 2, values below 1 mean 1; a text that
// is no whole number carries the message that fails each file.
split::PartsCount parts_count(const QString &parts_text);

// The output entry without surrounding white space, made absolute; empty
// when nothing was typed.
QString output_folder(const QString &out_entry);

split::CuttingMode cutting_mode(const ParamSnapshot &params);

// Snapping to silences: the radius and the minimum silence read as the
// other seconds entries; the threshold in dB keeps its sign.
split::SnapSettings snap_settings(const ParamSnapshot &params);

split::FileSettings file_settings(const ParamSnapshot &params);

// The encoder settings of precise mode: the preset ("fast" when empty) and
// bit rate ("192k" when empty) trimmed, the CRF cut to a whole number. A
// CRF that reads as infinity or not-a-number throws mirdavel::Error.
tools::EncoderSettings encoder_settings(const ParamSnapshot &params);

// A file job that reads its settings from the parameter values as they are
// at each reading, but for the output folder when the job fixed it.
split::FileJob file_job(std::function<ParamSnapshot()> read_params, Reporter *reporter,
                        StopToken stop, const tools::Runner &runner,
                        std::optional<QString> out_folder = std::nullopt);

} // namespace mirdavel::jobs
