#pragma once

#include "jobs/params.h"
#include "platform/process_runner.h"
#include "split/file_processor.h"
#include "split/split_settings.h"
#include "tools/command_lines.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

// Where the texts typed into the window's entries (or given on the command
// line) become the typed settings that the layers below work with: built
// once per job (and once per reviewed change), row by row from the
// parameter table, and read by the lister, the estimate and every file.
namespace mirdavel::jobs {

struct JobSettings {
    split::FileSettings file;
    tools::EncoderSettings encoder;
    // Why the encoder settings cannot be used (a CRF that reads as infinity
    // or not-a-number); empty when they can. The review refuses such a
    // value before a job that reads it.
    QString encoder_error;
    // The thread entry as a whole number, when it is one.
    std::optional<std::int64_t> threads;
    bool include_subfolders = false;
    // A tool silent this long is ended; zero: never.
    std::chrono::milliseconds tool_silence_limit = platform::DEFAULT_SILENCE_LIMIT;
};

JobSettings job_settings(const ParamSnapshot &params);

// The parts entry: empty text means 2, values below 1 mean 1; a text that
// is no whole number carries the message that fails each file.
split::PartsCount parts_count(const QString &parts_text);

// The output entry without surrounding white space, made absolute; empty
// when nothing was typed.
QString output_folder(const QString &out_entry);

split::CuttingMode cutting_mode(const ParamSnapshot &params);

// The typed settings' parts, for callers that need only them.
split::FileSettings file_settings(const ParamSnapshot &params);
// The encoder settings of precise mode: the preset ("fast" when empty) and
// bit rate ("192k" when empty) trimmed, the CRF cut to a whole number. A
// CRF that reads as infinity or not-a-number throws mirdavel::Error.
tools::EncoderSettings encoder_settings(const ParamSnapshot &params);

// A file job that reads the job's settings as they are when the file
// starts (and the encoder's before each re-encoded piece), its outputs
// going into `folders`.
split::FileJob file_job(std::function<JobSettings()> settings, Reporter *reporter, StopToken stop,
                        const tools::Runner &runner,
                        const outputs::OutputFolders &folders = outputs::OutputFolders::plain());

} // namespace mirdavel::jobs
