#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace mirdavel::outputs {

// Temporary outputs are hidden files named ".mirdavel-<token>.<final name>":
// the final name keeps its extension, from which ffmpeg picks the format.
inline const QString TEMPORARY_PREFIX = QStringLiteral(".mirdavel-");

// How much longer a temporary name is than its final name (ASCII, so as
// many bytes as UTF-16 units): 23. The names of a set are made short enough
// for it.
qsizetype temporary_name_overhead();

// A fresh, unpredictable token; ".mirdavel-<token>." starts the temporary
// names of one run.
QString fresh_token();

// A fresh temporary name beside `path`, for a file written whole before it
// takes that name.
QString temporary_path_for(const QString &path);

// The final name of a temporary file's name, or nothing when it is none.
std::optional<QString> final_name_of(const QString &temporary_name);

// Removes the temporary files among `names` in `dir` whose final names
// `belongs` accepts; gives the names removed.
QStringList remove_temporary_leftovers(const QString &dir, const QStringList &names,
                                       const std::function<bool(const QString &final_name)> &belongs);

// Removes an output file; one that is already gone is fine.
void remove_output_file(const QString &path);

} // namespace mirdavel::outputs
