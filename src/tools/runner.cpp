/*
 * Lists a folder afresh at every call, sorted by name, and counts the calls in a process-wide
 * atomic, so listings from several threads add up.
 */
#include "tools/runner.h"

#include <QDir>

#include <atomic>

namespace mirdavel::tools {

namespace {

std::atomic<std::int64_t> listings = 0;

} // namespace

QStringList list_folder(const QString &dir)
{
    ++listings;
    return QDir(dir).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
}

std::int64_t folder_listings()
{
    return listings;
}

QStringList Runner::names_in(const QString &dir, const QString &) const
{
    return list_folder(dir);
}

} // namespace mirdavel::tools
