#pragma once

#include "outputs/set_record.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace mirdavel::outputs {

// Every name in `dir`: files of every kind, hidden ones too (no folder).
QStringList list_folder(const QString &dir);
// How many folders list_folder has read in this process: what a job costs
// in listings, for tests.
std::int64_t folder_listings();

// The stems a name in an output folder may be an output of (as a piece, a
// trimmed file, the temporary name of one); the layer that names the
// outputs knows.
using StemsOf = std::function<QStringList(const QString &name)>;

class OutputFolders;

// One folder outputs are written to, as its job sees it: its sets' locks
// and records, what is written, renamed, removed and moved to the trash
// there, and the names its sets have. A cheap handle on its OutputFolders,
// valid while they are.
class OutputFolder {
public:
    const QString &path() const { return m_dir; }
    // True when nothing is written: the job only shows its commands.
    bool dry() const;
    // Creates the folder with its missing parents (nothing for a dry run);
    // throws FileSystemError.
    void make() const;

    // Holds the set of one source stem for one writer: two runs that wrote
    // the same pieces at the same time would ruin both. Released with the
    // returned object (nothing for a dry run); a set held by a live writer
    // throws Error at once, a lock that cannot be made FileSystemError.
    std::shared_ptr<void> hold_set(const QString &stem) const;
    // The names that may name outputs of `stem` (its pieces, its trimmed
    // file, the temporary names of its outputs), for the caller to pick
    // from; other names may come with them. Call it while holding the set
    // of `stem`.
    QStringList names_of(const QString &stem) const;
    // Removes the temporary files among `names` that a run which never
    // ended left for final names that `belongs` accepts, and gives the
    // names removed. Call it while holding their set: nobody else then
    // writes them.
    QStringList remove_leftovers(const QStringList &names,
                                 const std::function<bool(const QString &final_name)> &belongs) const;
    // Removes a file the job wrote.
    void remove(const QString &name) const;
    // Moves files to the system's trash; gives the ones it could not move.
    QStringList move_to_trash(const QStringList &names) const;
    // True when the file could go to a trash (checked before a set is
    // replaced, so that a set whose pieces cannot go stays whole).
    bool can_trash(const QString &name) const;
    // Gives a written output another name; what stood there goes to the
    // trash first. Throws FileSystemError, the old file kept, when it cannot.
    void rename(const QString &from, const QString &to) const;
    // Writes a whole file, replacing it only once the new text is complete;
    // throws FileSystemError.
    void write(const QString &name, const QByteArray &content) const;

    // The record of the set of `stem`; nothing when there is none or it is
    // no record.
    std::optional<SetRecord> read_record(const QString &stem) const;
    void write_record(const QString &stem, const SetRecord &record) const;
    // For a set left with no file.
    void remove_record(const QString &stem) const;

private:
    friend class OutputFolders;
    OutputFolder(const OutputFolders &folders, QString dir) : m_folders(&folders), m_dir(std::move(dir)) {}

    const OutputFolders *m_folders;
    QString m_dir;
};

// The output folders of one job. A job's keep the names of each folder,
// so that a folder is read once per job instead of several times per file:
// a folder of twenty thousand pieces read for each of ten thousand files
// made a job quadratic. The names a file asks for come from what was read
// and what the job itself wrote, renamed, trashed and removed since; a
// stem that another writer may have changed meanwhile has its folder read
// again (see the .cpp for why that is enough). Safe from every thread of
// the job.
class OutputFolders {
public:
    enum class Writes { Real, Dry };

    // Folders read afresh each time a stem's names are asked for.
    explicit OutputFolders(Writes writes);
    // A job's: each folder's names kept by the stems `stems_of` gives.
    OutputFolders(Writes writes, StemsOf stems_of);
    ~OutputFolders();
    OutputFolders(const OutputFolders &) = delete;
    OutputFolders &operator=(const OutputFolders &) = delete;

    // Folders written for real and read afresh: for work outside a job.
    static const OutputFolders &plain();
    // Folders nothing is written to, read afresh: for a plan.
    static const OutputFolders &nothing_written();

    OutputFolder at(const QString &dir) const { return OutputFolder(*this, dir); }
    bool dry() const { return m_writes == Writes::Dry; }

    // Told by a run that its output at `temporary` took its final name.
    void committed(const QString &temporary, const QString &final_path) const;

    class Names;

private:
    // Removes what dead processes left in the folder, the first time a set
    // is taken there (each time, for folders read afresh).
    void sweep(const QString &dir) const;
    friend class OutputFolder;
    void added(const QString &path) const;
    void removed(const QString &path) const;

    Writes m_writes;
    std::shared_ptr<Names> m_names; // none when read afresh
    struct Swept;
    std::shared_ptr<Swept> m_swept; // the folders swept, when kept
};

} // namespace mirdavel::outputs
