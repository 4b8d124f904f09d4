#pragma once

#include "outputs/output_folders.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <mutex>

namespace mirdavel::outputs {

// The names a job keeps of its output folders (see the .cpp for why a
// folder read once answers for the whole job).
class OutputFolders::Names {
public:
    explicit Names(StemsOf stems_of) : m_stems_of(std::move(stems_of)) {}

    QStringList of_stem(const QString &dir, const QString &stem);
    void added(const QString &path);
    void removed(const QString &path);
    void holding(const QString &dir, const QString &stem, bool held);
    void held_elsewhere(const QString &dir, const QString &stem);

private:
    struct Record {
        bool ours = false; // written by this job, as it then was
        QDateTime modified;
        qint64 size = -1;
    };
    struct Folder {
        bool listed = false;
        QDateTime changed; // the folder's time of change just before it was read
        QHash<QString, QSet<QString>> by_stem; // by the stems m_stems_of gives
        QHash<QString, Record> records; // by stem
        QSet<QString> held_elsewhere;
        QHash<QString, int> held; // stems this job holds, with how many holds
    };

    static bool changed_elsewhere(const Folder &folder, const QString &stem, const QFileInfo &record);
    static Record still_ours(const Record &record, const QString &path);
    void read(Folder &folder, const QString &dir) const;
    void index(Folder &folder, const QString &name, bool add) const;

    StemsOf m_stems_of;
    std::mutex m_mutex;
    QHash<QString, Folder> m_folders; // by folder_key
};

} // namespace mirdavel::outputs
