#pragma once

#include <QString>
#include <QStringList>

namespace mirdavel::tools {

// The argument list quoted for a POSIX shell, for showing a command.
QString shell_quoted(const QStringList &args);

} // namespace mirdavel::tools
