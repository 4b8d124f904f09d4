#pragma once

#include <QString>

namespace mirdavel {

// A file name as it may stand in a log line: control characters escaped
// ("\n", "\r", "\t", "\x1b", "\u0085"), so a name can never split a line
// or forge one, nor drive a terminal.
QString printable(const QString &name);

} // namespace mirdavel
