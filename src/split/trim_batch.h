#pragma once

#include "split/file_processor.h"

#include <QString>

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

} // namespace mirdavel::split
