#pragma once

#include "split/file_processor.h"

#include <QString>

#include <cstddef>
#include <exception>
#include <functional>
#include <vector>

// The trim-only batch: every source cut once to its trim window (head and
// tail removed, nothing split) into one "trim_output" folder. The job engine
// lists the batch and runs its files on its workers.
namespace mirdavel::split {

// The batch's one folder: "trim_output" inside the chosen folder, or beside
// the first source when none was chosen.
QString trim_output_folder(const QString &out_folder, const QString &first_source);

// The line that opens a batch.
QString trim_batch_line(double head, double tail);

// The line of a file that failed.
QString trim_failure_line(const QString &source, const QString &message);

// Trims one source into `out_dir`, naming its output after `twin_stem` (a
// twin's; empty: the source's own stem), and logs
// "[OK]" or "[跳过]". Failures rise as exceptions with a message; a run
// ended by a stop at once counts as stopped.
FileOutcome trim_single_file(const QString &source, const QString &twin_stem, const QString &out_dir,
                             const FileJob &job);

// One file of a group trimmed together.
struct TrimFile {
    QString source;
    QString twin_stem;
    FileJob job;
};

// What became of one file of a group: its outcome, or the failure it
// ended with (a run ended by a stop at once among them). A file not begun
// because a stop came first is not `begun`.
struct TrimResult {
    FileOutcome outcome;
    std::exception_ptr failure;
    bool begun = true;
};

// Trims a group of sources as trim_single_file trims each, their copies
// sharing ffmpeg runs (a process start costs more than most trims take):
// each output is the one its own run writes, whole or absent, and a failed
// run's files are cut again one each, so that a failure is its own file's
// alone. A stop lets the files begun end; those not yet begun are not.
// `ended` is told of each file in their order, as soon as it and every
// file before it have ended.
void trim_files(const std::vector<TrimFile> &files, const QString &out_dir,
                const std::function<void(std::size_t file, const TrimResult &result)> &ended);

} // namespace mirdavel::split
