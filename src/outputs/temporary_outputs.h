#pragma once

#include "outputs/run_outputs.h"

#include <QString>
#include <QtGlobal>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace mirdavel::outputs {

// Temporary outputs are hidden files named ".mirdavel-<token>.<final name>":
// the final name keeps its extension, from which ffmpeg picks the format;
// the token names the process that writes it (owner_of).
inline const QString TEMPORARY_PREFIX = QStringLiteral(".mirdavel-");

// How much longer a temporary name is than its final name (ASCII, so as
// many bytes as UTF-16 units): 23. The names of a set are made short enough
// for it.
qsizetype temporary_name_overhead();

// Where one run writes before its outputs get their final names.
struct TemporaryOutputs {
    QString token;
    // The destination file, or the numbered pattern of a segment run.
    QString path;
    // The segment muxer's list of the files it wrote.
    QString segment_list;
    // The temporary names of a run of several cuts, in their order (of
    // several segment runs: their numbered patterns).
    QStringList cut_files;
    // Of several segment runs: the muxer's list of each.
    QStringList segment_lists;
    RunOutputs::Kind kind = RunOutputs::Kind::File;
    std::int64_t start_number = 1;

    // The run's files that exist now; a cut's destination is listed
    // whether it exists or not.
    QStringList existing_files() const;
    void remove() const;
};

// Fresh, unpredictable temporary names beside the final ones of `outputs`.
TemporaryOutputs temporary_outputs(const RunOutputs &outputs);

// The final name of a temporary file's name, or nothing when it is none.
std::optional<QString> final_name_of(const QString &temporary_name);

// The id of the process that wrote a temporary file of this name, when
// its name tells (every name this version makes does).
std::optional<qint64> owner_of(const QString &temporary_name);

// Removes the temporary files among `names` in `dir` whose final names
// `belongs` accepts; gives the names removed.
QStringList remove_temporary_leftovers(const QString &dir, const QStringList &names,
                                       const std::function<bool(const QString &final_name)> &belongs);

// Removes an output file; one that is already gone is fine.
void remove_output_file(const QString &path);

} // namespace mirdavel::outputs
