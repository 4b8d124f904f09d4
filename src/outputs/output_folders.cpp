#include "outputs/output_folders.h"

#include "common/error.h"
#include "common/replacing_write.h"
#include "outputs/folder_names.h"
#include "outputs/in_flight.h"
#include "outputs/leftovers.h"
#include "outputs/pending_outputs.h"
#include "outputs/temporary_outputs.h"
#include "outputs/trash.h"
#include "platform/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSet>

#include <mutex>

#include <utility>

namespace mirdavel::outputs {

using platform::native_join;

namespace {

// The lock file is registered in flight: an end at once removes it before
// the program ends without running destructors.
std::shared_ptr<void> lock_set(const QString &dir, const QString &stem)
{
    struct HeldSet {
        explicit HeldSet(const QString &path) : lock(path) {}
        QLockFile lock;
        std::optional<InFlightFile> registered;
    };
    const QString path = native_join(dir, set_lock_name(stem));
    auto held = std::make_shared<HeldSet>(path);
    QLockFile *lock = &held->lock;
    // Never stale by age, however long a piece takes; a lock left by a
    // writer that died is taken over (QLockFile checks its process).
    lock->setStaleLockTime(0);
    held->registered.emplace(path, [lock] { return lock->tryLock(0); }, [lock] { lock->unlock(); });
    if (held->registered->refused())
        throw EndedByStop(QCoreApplication::translate("Tools", "正在结束所有工具，本文件未处理"));
    if (!held->registered->created()) {
        if (lock->error() != QLockFile::LockFailedError) {
            throw FileSystemError(QCoreApplication::translate("Tools", "无法在“%1”中建立锁文件，本文件未处理")
                                      .arg(QDir::toNativeSeparators(dir)));
        }
        throw Error(QCoreApplication::translate("Tools", "另一个任务正在写入“%1”的片段（%2），本文件未处理")
                        .arg(stem, QDir::toNativeSeparators(dir)));
    }
    return held;
}

// Written as a piece is: under a fresh name, then renamed over the final
// one, so a link planted there is replaced, never written through (a save
// file would follow it to its target). The fresh name is a piece's
// temporary one, so a later run removes a dead writer's leftover with the
// pieces'. The whole write happens under the in-flight registry's lock: an
// end at once either refuses it or finds it finished, never a temporary
// file left behind.
void write_whole(const QString &path, const QByteArray &content)
{
    const QString temporary = temporary_outputs(RunOutputs::file(path)).path;
    QString failure;
    const InFlightFile writing(
        temporary,
        [&] {
            failure = write_then_rename(temporary, path, content);
            return true;
        },
        [&temporary] { QFile::remove(temporary); });
    if (writing.refused())
        throw EndedByStop(QCoreApplication::translate("Tools", "正在结束所有工具，本文件未处理"));
    if (!failure.isEmpty()) {
        throw FileSystemError(QCoreApplication::translate("Tools", "无法写入“%1”：%2")
                                  .arg(QDir::toNativeSeparators(path), failure));
    }
}

} // namespace

bool OutputFolder::dry() const
{
    return m_folders->dry();
}

void OutputFolder::make() const
{
    if (!dry())
        platform::make_dirs(m_dir);
}

std::shared_ptr<void> OutputFolder::hold_set(const QString &stem) const
{
    if (!dry())
        m_folders->sweep(m_dir);
    const std::shared_ptr<OutputFolders::Names> &names = m_folders->m_names;
    const auto lock = [&]() -> std::shared_ptr<void> { return dry() ? nullptr : lock_set(m_dir, stem); };
    if (!names)
        return lock();
    struct Held {
        std::shared_ptr<void> set;
        std::shared_ptr<OutputFolders::Names> names;
        QString dir;
        QString stem;
        ~Held()
        {
            set.reset();
            names->holding(dir, stem, false);
        }
    };
    // Known as this job's before the lock is made: a reading meanwhile must
    // not take it for another writer's.
    names->holding(m_dir, stem, true);
    std::shared_ptr<void> set;
    try {
        set = lock();
    } catch (...) {
        names->holding(m_dir, stem, false);
        names->held_elsewhere(m_dir, stem);
        throw;
    }
    // Made in place: a copy's end would let go of the hold.
    return std::shared_ptr<Held>(new Held{std::move(set), names, m_dir, stem});
}

QStringList OutputFolder::names_of(const QString &stem) const
{
    if (!m_folders->m_names)
        return list_folder(m_dir);
    return m_folders->m_names->of_stem(m_dir, stem);
}

QStringList OutputFolder::remove_leftovers(const QStringList &names,
                                           const std::function<bool(const QString &)> &belongs) const
{
    if (dry())
        return {};
    const QStringList removed = remove_temporary_leftovers(m_dir, names, belongs);
    for (const QString &name : removed)
        m_folders->removed(native_join(m_dir, name));
    return removed;
}

void OutputFolder::remove(const QString &name) const
{
    if (dry())
        return;
    const QString path = native_join(m_dir, name);
    remove_output_file(path);
    m_folders->removed(path);
}

QStringList OutputFolder::move_to_trash(const QStringList &names) const
{
    if (dry())
        return names;
    QStringList kept;
    for (const QString &name : names) {
        const QString path = native_join(m_dir, name);
        if (outputs::move_to_trash(path))
            m_folders->removed(path);
        else
            kept << name;
    }
    return kept;
}

bool OutputFolder::can_trash(const QString &name) const
{
    return dry() || outputs::can_trash(native_join(m_dir, name));
}

void OutputFolder::rename(const QString &from, const QString &to) const
{
    if (dry())
        return;
    const QString from_path = native_join(m_dir, from);
    const QString to_path = native_join(m_dir, to);
    replace_output(from_path, to_path);
    m_folders->removed(from_path);
    m_folders->added(to_path);
}

void OutputFolder::write(const QString &name, const QByteArray &content) const
{
    if (dry())
        return;
    const QString path = native_join(m_dir, name);
    write_whole(path, content);
    m_folders->added(path);
}

std::optional<SetRecord> OutputFolder::read_record(const QString &stem) const
{
    QFile file(native_join(m_dir, set_record_name(stem)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A record is a few hundred bytes; anything far larger is none.
    return parse_set_record(file.read(1 << 20));
}

void OutputFolder::write_record(const QString &stem, const SetRecord &record) const
{
    write(set_record_name(stem), set_record_text(record));
}

void OutputFolder::remove_record(const QString &stem) const
{
    remove(set_record_name(stem));
}

struct OutputFolders::Swept {
    std::mutex mutex;
    QSet<QString> folders; // by their absolute, clean paths
};

OutputFolders::OutputFolders(Writes writes) : m_writes(writes) {}

OutputFolders::OutputFolders(Writes writes, StemsOf stems_of)
    : m_writes(writes), m_names(std::make_shared<Names>(std::move(stems_of))), m_swept(std::make_shared<Swept>())
{
}

void OutputFolders::sweep(const QString &dir) const
{
    if (m_swept) {
        const QString key = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
        std::lock_guard lock(m_swept->mutex);
        if (m_swept->folders.contains(key))
            return;
        m_swept->folders.insert(key);
    }
    for (const QString &name : remove_dead_leftovers(dir))
        removed(native_join(dir, name));
}

OutputFolders::~OutputFolders() = default;

const OutputFolders &OutputFolders::plain()
{
    static const OutputFolders folders(Writes::Real);
    return folders;
}

const OutputFolders &OutputFolders::nothing_written()
{
    static const OutputFolders folders(Writes::Dry);
    return folders;
}

void OutputFolders::committed(const QString &temporary, const QString &final_path) const
{
    removed(temporary);
    added(final_path);
}

void OutputFolders::added(const QString &path) const
{
    if (m_names && !dry())
        m_names->added(path);
}

void OutputFolders::removed(const QString &path) const
{
    if (m_names && !dry())
        m_names->removed(path);
}

} // namespace mirdavel::outputs
