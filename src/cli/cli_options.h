#pragma once

#include "jobs/params.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace mirdavel::cli {

// One of `count` shares of the expanded file list, `index` counting from 1.
struct Shard {
    int index = 1;
    int count = 1;
};

// What the command line asks for. The parameter values are the texts the
// window's controls would hold.
struct CliOptions {
    QStringList paths;
    // Files that list further paths ("-" for standard input), read when
    // the run starts; their paths follow those given as arguments.
    QStringList files_from;
    bool null_separated = false;
    std::optional<Shard> shard;
    bool recursive = false;
    jobs::ParamSnapshot params;
    int threads = 1;
    bool trim_only = false;
    bool dry_run = false;
    // One JSON line per file with its plan on standard output, the log on
    // standard error; nothing is cut or written.
    bool plan_json = false;
    // "[提示] " lines for what the options changed (a thread count above
    // the processor count), logged before the job.
    QStringList hints;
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

// "K/N" with 1 <= K <= N; nothing for any other text.
std::optional<Shard> parse_shard(const QString &text);

// The files at positions K, K + N, K + 2N, … of the list (counting from 1),
// in list order: the N shares are disjoint, together the whole list, and
// differ in size by one file at most.
QStringList shard_of(const QStringList &files, Shard shard);

// The paths of a list file: one per line (a line feed, or a carriage
// return and a line feed, ends it) or, null-separated, ended by NUL bytes.
// Empty entries are passed over; names are kept as they are, blanks
// included, and decoded as file names are.
QStringList path_list(QByteArray bytes, bool null_separated);

// Reads the paths of the list file `name` ("-" for standard input); the
// reason as `error` when it cannot be read.
std::optional<QStringList> read_path_list(const QString &name, bool null_separated, QString *error);

} // namespace mirdavel::cli
