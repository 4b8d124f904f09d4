#pragma once

#include "jobs/params.h"

#include <QString>
#include <QStringList>

namespace mirdavel::cli {

// What the command line asks for. The parameter values are the texts the
// window's controls would hold.
struct CliOptions {
    QStringList paths;
    bool recursive = false;
    jobs::ParamSnapshot params;
    int threads = 1;
    bool trim_only = false;
    bool dry_run = false;
};

struct CliParse {
    enum class Kind { Run, Help, Version, UsageError };
    Kind kind = Kind::Run;
    CliOptions options;
    QString error;
};

// Reads the arguments after the program name. `cpu_count` bounds and
// defaults the thread count as the window's drop-down does.
CliParse parse_cli(const QStringList &args, int cpu_count);

QString cli_usage();

} // namespace mirdavel::cli
