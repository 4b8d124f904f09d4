#pragma once

#include <QString>

namespace mirdavel::platform {

// Moves a file to the system's trash, where the user can get it back; false
// (the file left where it was) when there is no trash or it refused.
bool move_to_trash(const QString &path);

} // namespace mirdavel::platform
