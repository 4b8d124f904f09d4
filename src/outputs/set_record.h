#pragma once

#include "common/os_kind.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// A set of outputs belongs to the source that wrote it. A hidden record
// beside the set says which source that was, and a hidden lock file holds
// the set for its one writer.
namespace mirdavel::outputs {

// ".Talk.mirdavel-set": the record of the set of `stem`. Hidden, and no
// piece, trimmed file or leftover of any stem.
QString set_record_name(const QString &stem);

// ".Talk.lock": the lock file that holds the set of `stem`.
QString set_lock_name(const QString &stem);

struct SetRecord {
    QString source; // absolute path
    qint64 size = -1;
    QDateTime modified;
    QString mode; // "fast", "normal", "precise" or "trim"
    QStringList files; // the set's files when the record was written
};

QByteArray set_record_text(const SetRecord &record);
// Nothing for a text that is no record.
std::optional<SetRecord> parse_set_record(const QByteArray &text);

// The same source: the same absolute path, letter case ignored where the
// file system ignores it. A file recorded anew at the same path is still the
// same source; a copy elsewhere is another.
bool same_source(const QString &recorded, const QString &source, OsKind os = current_os());

} // namespace mirdavel::outputs
