#include "split/caching_runner.h"

#include "platform/paths.h"
#include "split/set_record.h"
#include "split/source_names.h"
#include "tools/finished_run.h"
#include "tools/real_runner.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <mutex>
#include <optional>
#include <utility>

namespace mirdavel::split {

using platform::native_join;

namespace {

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

// The stem whose set a lock file (tools::set_lock_path) holds.
std::optional<QString> lock_stem(const QString &name)
{
    static const QString suffix = QFileInfo(tools::set_lock_path(QString(), QString())).fileName().mid(1);
    return stem_within(name, QStringLiteral("."), suffix);
}

bool is_there(const QFileInfo &file)
{
    return file.exists() || file.isSymLink();
}

} // namespace

// Why a folder read once answers for the whole job.
//
// The names of a stem's outputs (its pieces, its trimmed file, the
// temporary names of its runs) are written, renamed and removed only by a
// writer that holds the stem's set lock ".<stem>.lock" (one writer per
// set, across jobs and processes), and names_in is asked for a stem only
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
class CachingRunner::Names {
public:
    QStringList of_stem(const QString &dir, const QString &stem)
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

    void added(const QString &path)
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

    void removed(const QString &path)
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

    void holding(const QString &dir, const QString &stem, bool held)
    {
        std::lock_guard lock(m_mutex);
        QHash<QString, int> &holds = m_folders[folder_key(dir)].held;
        if (held)
            ++holds[stem];
        else if (--holds[stem] <= 0)
            holds.remove(stem);
    }

    void held_elsewhere(const QString &dir, const QString &stem)
    {
        std::lock_guard lock(m_mutex);
        m_folders[folder_key(dir)].held_elsewhere.insert(stem);
    }

private:
    struct Record {
        bool ours = false; // written by this job, as it then was
        QDateTime modified;
        qint64 size = -1;
    };
    struct Folder {
        bool listed = false;
        QDateTime changed; // the folder's time of change just before it was read
        QHash<QString, QSet<QString>> by_stem; // see stems_named_in
        QHash<QString, Record> records; // by stem
        QSet<QString> held_elsewhere;
        QHash<QString, int> held; // stems this job holds, with how many holds
    };

    static bool changed_elsewhere(const Folder &folder, const QString &stem, const QFileInfo &record)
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

    // A record this job wrote stays known as its own while nobody wrote
    // it since: one written in the instant the folder was read would
    // otherwise look newer than the reading.
    static Record still_ours(const Record &record, const QString &path)
    {
        if (!record.ours)
            return {};
        const QFileInfo now(path);
        return now.lastModified() == record.modified && now.size() == record.size ? record : Record();
    }

    // Read under the lock: what the job writes meanwhile is told after it
    // happened, so it is either in the reading or told after it.
    static void read(Folder &folder, const QString &dir)
    {
        folder.changed = QFileInfo(dir).lastModified();
        QHash<QString, Record> records;
        folder.by_stem.clear();
        folder.held_elsewhere.clear();
        for (const QString &name : tools::list_folder(dir)) {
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

    static void index(Folder &folder, const QString &name, bool add)
    {
        for (const QString &stem : stems_named_in(name)) {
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

    std::mutex m_mutex;
    QHash<QString, Folder> m_folders; // by folder_key
};

CachingRunner::CachingRunner(const tools::Runner &inner) : m_inner(inner), m_names(std::make_shared<Names>()) {}

CachingRunner::~CachingRunner() = default;

void CachingRunner::make_dirs(const QString &dir) const
{
    m_inner.make_dirs(dir);
}

tools::FinishedRun CachingRunner::run_ffmpeg(const QStringList &args, const tools::RunOutputs &outputs,
                                             const tools::MediaClock &clock) const
{
    tools::FinishedRun run = m_inner.run_ffmpeg(args, outputs, clock);
    if (!m_inner.dry()) {
        run.on_commit([names = m_names](const QString &temporary, const QString &final_path) {
            names->removed(temporary);
            names->added(final_path);
        });
    }
    return run;
}

std::shared_ptr<void> CachingRunner::hold_set(const QString &dir, const QString &stem) const
{
    struct Held {
        std::shared_ptr<void> set;
        std::shared_ptr<Names> names;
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
    m_names->holding(dir, stem, true);
    std::shared_ptr<void> set;
    try {
        set = m_inner.hold_set(dir, stem);
    } catch (...) {
        m_names->holding(dir, stem, false);
        m_names->held_elsewhere(dir, stem);
        throw;
    }
    // Made in place: a copy's end would let go of the hold.
    return std::shared_ptr<Held>(new Held{std::move(set), m_names, dir, stem});
}

QStringList CachingRunner::names_in(const QString &dir, const QString &stem) const
{
    return m_names->of_stem(dir, stem);
}

QStringList CachingRunner::remove_leftovers(const QString &dir, const QStringList &names,
                                            const std::function<bool(const QString &)> &belongs) const
{
    const QStringList removed = m_inner.remove_leftovers(dir, names, belongs);
    for (const QString &name : removed)
        m_names->removed(native_join(dir, name));
    return removed;
}

void CachingRunner::remove_output(const QString &path) const
{
    m_inner.remove_output(path);
    if (!m_inner.dry())
        m_names->removed(path);
}

QStringList CachingRunner::move_to_trash(const QStringList &paths) const
{
    const QStringList kept = m_inner.move_to_trash(paths);
    if (!m_inner.dry()) {
        const QSet<QString> stayed(kept.cbegin(), kept.cend());
        for (const QString &path : paths) {
            if (!stayed.contains(path))
                m_names->removed(path);
        }
    }
    return kept;
}

bool CachingRunner::can_trash(const QString &path) const
{
    return m_inner.can_trash(path);
}

void CachingRunner::rename_output(const QString &from, const QString &to) const
{
    m_inner.rename_output(from, to);
    if (!m_inner.dry()) {
        m_names->removed(from);
        m_names->added(to);
    }
}

void CachingRunner::write_output(const QString &path, const QByteArray &content) const
{
    m_inner.write_output(path, content);
    if (!m_inner.dry())
        m_names->added(path);
}

bool CachingRunner::dry() const
{
    return m_inner.dry();
}

} // namespace mirdavel::split
