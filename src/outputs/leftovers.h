#pragma once

#include <QString>
#include <QStringList>

namespace mirdavel::outputs {

// What a process of this program that died (killed outright, crashed, its
// computer switched off) left in an output folder: the lock files of the
// sets it held and the files it wrote under temporary names. It could not
// remove them itself; the next run into the folder does, for every source.
//
// A lock file goes when the process it names ran on this computer and runs
// no more (it is taken over and let go, as a writer taking the set would).
// A temporary file goes when the process its name names runs no more, and
// no lock in the folder was written on another computer: a writer there,
// whose process cannot be asked after, may be writing it. Nothing of a
// process still running is touched, another instance's included.
//
// Removes them from `dir` and gives the names removed.
QStringList remove_dead_leftovers(const QString &dir);

} // namespace mirdavel::outputs
