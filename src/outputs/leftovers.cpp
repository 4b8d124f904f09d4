#include "outputs/leftovers.h"

#include "outputs/set_record.h"
#include "outputs/temporary_outputs.h"
#include "platform/paths.h"
#include "platform/process_runner.h"

#include <QDir>
#include <QLockFile>
#include <QSysInfo>

#include <optional>

namespace mirdavel::outputs {

namespace {

using platform::native_join;

struct LockOwner {
    qint64 pid = 0;
    bool here = true; // written on this computer
};

bool is_lock_name(const QString &name)
{
    static const QString suffix = set_lock_name(QString()).mid(1);
    return name.size() > suffix.size() + 1 && name.startsWith(QLatin1Char('.')) && name.endsWith(suffix)
        && !final_name_of(name);
}

std::optional<LockOwner> lock_owner(const QString &path)
{
    QLockFile lock(path);
    qint64 pid = 0;
    QString host;
    QString app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return std::nullopt;
    return LockOwner{pid, host.isEmpty() || host == QSysInfo::machineHostName()};
}

// A lock whose writer is gone is taken and let go, which removes it: the
// same takeover a writer of the set makes, so a writer taking it at the
// same moment is never left without its lock.
bool remove_dead_lock(const QString &path)
{
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

} // namespace

QStringList remove_dead_leftovers(const QString &dir)
{
    // Only hidden names can be leftovers: no piece is listed.
    const QStringList hidden = QDir(dir).entryList(
        {TEMPORARY_PREFIX + QLatin1Char('*'), QStringLiteral(".*") + set_lock_name(QString()).mid(1)},
        QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    QStringList removed;
    bool writer_elsewhere = false;
    QStringList temporaries;
    for (const QString &name : hidden) {
        if (final_name_of(name)) {
            temporaries << name;
            continue;
        }
        if (!is_lock_name(name))
            continue;
        const QString path = native_join(dir, name);
        const std::optional<LockOwner> owner = lock_owner(path);
        if (!owner)
            continue;
        if (!owner->here) {
            writer_elsewhere = true;
            continue;
        }
        if (!platform::process_running(owner->pid) && remove_dead_lock(path))
            removed << name;
    }
    if (writer_elsewhere)
        return removed;
    for (const QString &name : temporaries) {
        const std::optional<qint64> owner = owner_of(name);
        if (!owner || platform::process_running(*owner))
            continue;
        remove_output_file(native_join(dir, name));
        removed << name;
    }
    return removed;
}

} // namespace mirdavel::outputs
