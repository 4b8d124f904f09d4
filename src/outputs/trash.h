#pragma once

#include <QString>

namespace mirdavel::outputs {

// The user's data folder, where the home trash lives, from the values of
// XDG_DATA_HOME and HOME: the first when it is an absolute path, else
// ".local/share" in an absolute home; empty when there is neither, so that
// no trash is ever made under the root folder or the working folder.
QString user_data_folder(const QString &xdg_data_home, const QString &home);

// True when a file at `path` could go to a trash: the home trash in the
// user's data folder or the trash of the file's own mount (the system's
// trash on Windows and macOS). Moves nothing; may create the user's data
// folder, as moving would.
bool can_trash(const QString &path);

// Moves a file to the system's trash, where the user can get it back; false
// (the file left where it was) when there is no trash or it refused.
bool move_to_trash(const QString &path);

} // namespace mirdavel::outputs
