#pragma once

#include "jobs/job.h"

#include <QString>
#include <QStringList>

#include <exception>

// The texts a job reports in its own name: the status while it stops, the
// summary that ends it, the hint after a command line too long.
namespace mirdavel::jobs {

QString stopping_status();
QString long_command_hint();

// A source's file name as the log shows it (control characters escaped).
QString file_name_of(const QString &path);

// Whether a file failed because a command line was too long for the
// system: the failure, or one it was raised while handling, is of that
// type, whatever words its message has.
bool failed_on_long_command(const std::exception &failure);

// "处理结束：…": the files done, skipped, failed and stopped, the pieces, the
// time taken and the output folders (a few named, the rest counted).
QString summary_line(const Job &job, const QStringList &output_dirs);

} // namespace mirdavel::jobs
