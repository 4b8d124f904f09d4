#include "outputs/folder_names.h"

#include "platform/paths.h"

#include <QDir>

#include <atomic>
#include <optional>
#include <utility>

namespace mirdavel::outputs {

using platform::native_join;

namespace {

std::atomic<std::int64_t> listings = 0;

// One spelling per folder, whichever path a name came with.
QString folder_key(const QString &dir)
{
    return QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
}

// The stem in a name "<prefix><stem><suffix>".
std::optional<QString> stem_within(const QString &name, const QString &prefix, const QString &suffix)
{
    if (name.size() <= prefix.size() + suffix.size() || !name.startsWith(prefix) || !name.endsWith(suffix))
        return std::nullopt;
    return name.mid(prefix.size(), name.size() - prefix.size() - suffix.size());
}

// The stem whose set record (set_record_name) a name is.
std::optional<QString> record_stem(const QString &name)
{
    static const QString suffix = set_record_name(QString()).mid(1);
    return stem_within(name, QStringLiteral("."), suffix);
}

// The stem whose set a lock file (set_lock_name) holds.
std::optional<QString> lock_stem(const QString &name)
{
    static const QString suffix = set_lock_name(QString()).mid(1);
    return stem_within(name, QStringLiteral("."), suffix);
}

bool is_there(const QFileInfo &file)
{
    return file.exists() || file.isSymLink();
}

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

// Why a folder read once answers for the whole job.
//
// The names of a stem's outputs (its pieces, its trimmed file, the
// temporary names of its runs) are written, renamed and removed only by a
// writer that holds the stem's set lock ".<stem>.lock" (one writer per
// set, across jobs and processes), and names_of is asked for a stem only
// under that lock. Every writer writes the stem's record ".<stem>.mirdavel-set"
// right after taking the lock, before any output, and again when it lets
// go (or removes it when the set has no file left). So, for the stem asked
// about, the names read earlier plus what this job did since are still its
// names, unless since that reading another writer held the stem. That
// writer left a trace the check below finds:
// - its lock stood in the folder when it was read (it was writing then):
//   the stem counts as changed;
// - it took the lock after the reading began: it wrote the record then, so
//   the record now is newer than the folder's time of change read just
//   before the reading (a record written before the reading is never
//   newer: putting it in place changed the folder), or differs from the one
//   this job wrote last, or stands where none stood;
// - it removed the record, leaving no file of its set: the record is gone
//   where one stood.
// A record absent then and now means no writer kept anything of the stem.
// A stem that shows a trace has its folder read again, under its lock, so
// that reading is right for it. This job's own locks are known as such;
// a lock this job failed to take marks its stem as held elsewhere.
//
// Names changed by hand meanwhile are outside the rule; a name removed
// by hand is dropped when asked for, one added by hand after the folder
// was read is not seen.
QStringList OutputFolders::Names::of_stem(const QString &dir, const QString &stem)
{
    const QFileInfo record(native_join(dir, set_record_name(stem)));
    record.exists(); // read before the lock is taken
    QStringList names;
    {
        std::lock_guard lock(m_mutex);
        Folder &folder = m_folders[folder_key(dir)];
        if (!folder.listed || changed_elsewhere(folder, stem, record))
            read(folder, dir);
        const QSet<QString> of_stem = folder.by_stem.value(stem);
        names = QStringList(of_stem.cbegin(), of_stem.cend());
    }
    names.removeIf([&dir](const QString &name) { return !is_there(QFileInfo(native_join(dir, name))); });
    names.sort();
    return names;
}

void OutputFolders::Names::added(const QString &path)
{
    const QFileInfo file(path);
    const std::optional<QString> stem = record_stem(file.fileName());
    Record written;
    if (stem)
        written = {true, file.lastModified(), file.size()};
    std::lock_guard lock(m_mutex);
    Folder &folder = m_folders[folder_key(file.absolutePath())];
    if (folder.listed)
        index(folder, file.fileName(), true);
    if (stem)
        folder.records.insert(*stem, written);
}

void OutputFolders::Names::removed(const QString &path)
{
    const QFileInfo file(path);
    std::lock_guard lock(m_mutex);
    const auto folder = m_folders.find(folder_key(file.absolutePath()));
    if (folder == m_folders.end())
        return;
    if (folder->listed)
        index(*folder, file.fileName(), false);
    if (const std::optional<QString> stem = record_stem(file.fileName()))
        folder->records.remove(*stem);
}

void OutputFolders::Names::holding(const QString &dir, const QString &stem, bool held)
{
    std::lock_guard lock(m_mutex);
    QHash<QString, int> &holds = m_folders[folder_key(dir)].held;
    if (held)
        ++holds[stem];
    else if (--holds[stem] <= 0)
        holds.remove(stem);
}

void OutputFolders::Names::held_elsewhere(const QString &dir, const QString &stem)
{
    std::lock_guard lock(m_mutex);
    m_folders[folder_key(dir)].held_elsewhere.insert(stem);
}

bool OutputFolders::Names::changed_elsewhere(const Folder &folder, const QString &stem, const QFileInfo &record)
{
    if (folder.held_elsewhere.contains(stem))
        return true;
    const auto seen = folder.records.constFind(stem);
    if (seen == folder.records.cend())
        return record.exists();
    if (!record.exists())
        return true;
    if (seen->ours)
        return record.lastModified() != seen->modified || record.size() != seen->size;
    return !(record.lastModified() < folder.changed);
}

// A record this job wrote stays known as its own while nobody wrote it
// since: one written in the instant the folder was read would otherwise
// look newer than the reading.
OutputFolders::Names::Record OutputFolders::Names::still_ours(const Record &record, const QString &path)
{
    if (!record.ours)
        return {};
    const QFileInfo now(path);
    return now.lastModified() == record.modified && now.size() == record.size ? record : Record();
}

// Read under the lock: what the job writes meanwhile is told after it
// happened, so it is either in the reading or told after it.
void OutputFolders::Names::read(Folder &folder, const QString &dir) const
{
    folder.changed = QFileInfo(dir).lastModified();
    QHash<QString, Record> records;
    folder.by_stem.clear();
    folder.held_elsewhere.clear();
    for (const QString &name : list_folder(dir)) {
        index(folder, name, true);
        if (const std::optional<QString> stem = record_stem(name)) {
            records.insert(*stem, still_ours(folder.records.value(*stem), native_join(dir, name)));
        } else if (const std::optional<QString> locked = lock_stem(name);
                   locked && !folder.held.contains(*locked)) {
            folder.held_elsewhere.insert(*locked);
        }
    }
    folder.records = std::move(records);
    folder.listed = true;
}

void OutputFolders::Names::index(Folder &folder, const QString &name, bool add) const
{
    for (const QString &stem : m_stems_of(name)) {
        if (add) {
            folder.by_stem[stem].insert(name);
            continue;
        }
        const auto names = folder.by_stem.find(stem);
        if (names == folder.by_stem.end())
            continue;
        names->remove(name);
        if (names->isEmpty())
            folder.by_stem.erase(names);
    }
}

} // namespace mirdavel::outputs
