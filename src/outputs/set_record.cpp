/*
 * Turns a set's record into JSON text and back, builds the hidden names that go with a stem, and
 * decides whether two paths mean one source. Only the source path is required when reading; the
 * other fields fall back to defaults.
 */
#include "outputs/set_record.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace mirdavel::outputs {

QString set_record_name(const QString &stem)
{
    return QLatin1Char('.') + stem + QStringLiteral(".mirdavel-set");
}

QString set_lock_name(const QString &stem)
{
    return QLatin1Char('.') + stem + QStringLiteral(".lock");
}

QByteArray set_record_text(const SetRecord &record)
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), record.source);
    object.insert(QStringLiteral("size"), record.size);
    // Stored in UTC, so the text means the same moment after a change of time zone; milliseconds
    // are kept.
    object.insert(QStringLiteral("modified"), record.modified.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("mode"), record.mode);
    object.insert(QStringLiteral("files"), QJsonArray::fromStringList(record.files));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<SetRecord> parse_set_record(const QByteArray &text)
{
    // Text that does not parse gives a null document, whose object() is empty, so looking up the
    // source before the test below is harmless.
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonValue source = document.object().value(QStringLiteral("source"));
    if (!document.isObject() || !source.isString() || source.toString().isEmpty())
        return std::nullopt;
    const QJsonObject object = document.object();
    SetRecord record;
    record.source = source.toString();
    // A missing or non-integer size becomes -1, the same value an unset record has.
    record.size = object.value(QStringLiteral("size")).toInteger(-1);
    record.modified = QDateTime::fromString(object.value(QStringLiteral("modified")).toString(), Qt::ISODateWithMs);
    record.mode = object.value(QStringLiteral("mode")).toString();
    for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray())
        record.files << file.toString();
    return record;
}

bool same_source(const QString &recorded, const QString &source, OsKind os)
{
    // Backslashes are replaced on Windows only, as elsewhere they may be part of a name. cleanPath
    // works on the text alone and resolves no links. On Windows, "C:\Talks\a.mp4" and
    // "c:/talks/./A.mp4" match.
    const auto normal = [os](QString path) {
        if (os == OsKind::Windows)
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QDir::cleanPath(path);
    };
    // Windows and macOS file systems ignore letter case.
    return normal(recorded).compare(normal(source), os == OsKind::Other ? Qt::CaseSensitive : Qt::CaseInsensitive)
        == 0;
}

} // namespace mirdavel::outputs
