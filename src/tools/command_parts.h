#pragma once

#include "tools/command_lines.h"

#include <QString>
#include <QStringList>

// Parts of the command lines that the builders outside command_lines.cpp
// share with those in it.
namespace mirdavel::tools::command_parts {

// ffmpeg's head at "-loglevel verbose": a run of several outputs reports
// what it muxed into each.
QStringList verbose_head(const QString &ffmpeg);
// "-map -0:N" for each stream a copy of `src` leaves out.
void leave_out_streams(QStringList &args, const CopySource &src);
// A piece's tags as output options ("-metadata", and on Ogg's streams).
void add_tags(QStringList &args, const QString &dst, const PieceTags &tags);

} // namespace mirdavel::tools::command_parts
