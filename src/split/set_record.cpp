#include "split/set_record.h"

#include "common/error.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/source_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

namespace mirdavel::split {

using platform::native_join;

QString set_record_name(const QString &stem)
{
    return QLatin1Char('.') + stem + QStringLiteral(".mirdavel-set");
}

QByteArray set_record_text(const SetRecord &record)
{
    QJsonObject object;
    object.insert(QStringLiteral("source"), record.source);
    object.insert(QStringLiteral("size"), record.size);
    object.insert(QStringLiteral("modified"), record.modified.toUTC().toString(Qt::ISODateWithMs));
    object.insert(QStringLiteral("mode"), record.mode);
    object.insert(QStringLiteral("files"), QJsonArray::fromStringList(record.files));
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<SetRecord> parse_set_record(const QByteArray &text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text);
    const QJsonValue source = document.object().value(QStringLiteral("source"));
    if (!document.isObject() || !source.isString() || source.toString().isEmpty())
        return std::nullopt;
    const QJsonObject object = document.object();
    SetRecord record;
    record.source = source.toString();
    record.size = object.value(QStringLiteral("size")).toInteger(-1);
    record.modified = QDateTime::fromString(object.value(QStringLiteral("modified")).toString(), Qt::ISODateWithMs);
    record.mode = object.value(QStringLiteral("mode")).toString();
    for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray())
        record.files << file.toString();
    return record;
}

bool same_source(const QString &recorded, const QString &source, OsKind os)
{
    const auto normal = [os](QString path) {
        if (os == OsKind::Windows)
            path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return QDir::cleanPath(path);
    };
    // Windows and macOS file systems ignore letter case.
    return normal(recorded).compare(normal(source), os == OsKind::Other ? Qt::CaseSensitive : Qt::CaseInsensitive)
        == 0;
}

QStringList set_files(SetKind kind, const QString &stem, const QString &source_extension, const QStringList &names)
{
    QStringList extensions{source_extension, QStringLiteral("m4a"), QStringLiteral("mp4")};
    extensions.removeDuplicates();
    QStringList files;
    for (const QString &name : names) {
        const bool member = kind == SetKind::Pieces
            ? is_piece_name_of(stem, name, extensions)
            : std::any_of(extensions.cbegin(), extensions.cend(),
                          [&](const QString &extension) { return name == trim_name(stem, extension); });
        if (member)
            files << name;
    }
    return files;
}

namespace {

std::optional<SetRecord> record_of(const QString &dir, const QString &stem)
{
    QFile file(native_join(dir, set_record_name(stem)));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // A record is a few hundred bytes; anything far larger is none.
    return parse_set_record(file.read(1 << 20));
}

bool recorded_for_another(const QString &dir, const QString &stem, const QString &source)
{
    const std::optional<SetRecord> record = record_of(dir, stem);
    return record && !same_source(record->source, source);
}

} // namespace

namespace {

// The names a record lists that are still there: in `names`, or found
// where `names` (the stem's own) leave them out.
QStringList recorded_files(const QString &dir, const SetRecord &record, const QStringList &names)
{
    const QSet<QString> known(names.cbegin(), names.cend());
    QStringList files;
    for (const QString &name : record.files) {
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')))
            continue;
        if (known.contains(name) || QFileInfo(native_join(dir, name)).isFile())
            files << name;
    }
    return files;
}

} // namespace

SourceSet::SourceSet(const QString &dir, const QString &stem, const QString &source, SetKind kind,
                     const QString &mode, const FileJob &job, const NamePattern &pattern)
    : m_dir(dir),
      m_source(QFileInfo(source).absoluteFilePath()),
      m_extension(source_name(source).extension),
      m_mode(mode),
      m_kind(kind),
      m_job(job),
      m_pattern(pattern),
      m_own_stem(fitted_stem(source_name(source).base, source_name(source).extension))
{
    const QString base = source_name(source).base;
    QString kept_stem;
    QStringList names;
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? stem : numbered_stem(base, m_extension, n);
        if (n > 1 && candidate == stem)
            continue;
        std::shared_ptr<void> held;
        try {
            held = job.runner->hold_set(dir, candidate);
        } catch (const FileSystemError &) {
            throw;
        } catch (const Error &) {
            // Another writer holds it. One writer per set: unless its record
            // shows another source's writer (which has taken that stem),
            // the file fails at once.
            if (n == 1 && !recorded_for_another(dir, candidate, m_source))
                throw;
            continue;
        }
        names = names_for(candidate);
        QStringList earlier = set_files(kind, candidate, m_extension, names);
        const std::optional<SetRecord> record = record_of(dir, candidate);
        const bool ours = record && same_source(record->source, m_source);
        const QStringList listed = ours ? recorded_files(dir, *record, names) : QStringList();
        if (!earlier.isEmpty() && !ours)
            continue;
        if (!m_pattern.empty()) {
            // A name this pattern may give that the record does not list
            // is another source's, or nobody's known.
            const QSet<QString> own(listed.cbegin(), listed.cend());
            const QRegularExpression form =
                pattern_name_form(m_pattern, candidate, twin_mark_of(candidate, m_own_stem), pattern_extensions());
            if (std::any_of(names.cbegin(), names.cend(), [&](const QString &name) {
                    return !own.contains(name) && form.match(name).hasMatch();
                }))
                continue;
        }
        for (const QString &name : listed) {
            if (!earlier.contains(name))
                earlier << name;
        }
        if (!earlier.isEmpty()) {
            // Replacing pieces that cannot go to the trash would lose them.
            if (!job.runner->can_trash(native_join(dir, earlier.first()))) {
                if (kept_stem.isEmpty())
                    kept_stem = candidate;
                continue;
            }
            for (const QString &name : earlier) {
                const QFileInfo info(native_join(dir, name));
                m_earlier.push_back({name, info.size(), info.lastModified()});
            }
        }
        m_held = std::move(held);
        m_stem = candidate;
        m_claimed = listed;
        write_record(earlier);
        break;
    }
    const QRegularExpression form = pattern_name_form(m_pattern, m_stem, twin_mark(), pattern_extensions());
    job.runner->remove_leftovers(dir, names, [&](const QString &final_name) {
        return is_output_name_of(m_stem, final_name) || (!m_pattern.empty() && form.match(final_name).hasMatch());
    });
    m_kept_for_want_of_trash = !kept_stem.isEmpty();
    if (m_stem == stem)
        return;
    const QString file = printable(source_name(source).file_name);
    if (m_kept_for_want_of_trash) {
        report_log(job.reporter,
                   QCoreApplication::translate("Split", "[提示] %1: 无法把上次的“%2”片段移到回收站，已原样保留，本次输出改用名称“%3”")
                       .arg(file, printable(kept_stem), printable(m_stem)));
    } else {
        report_log(job.reporter,
                   QCoreApplication::translate("Split", "[提示] %1: 输出文件夹中的“%2”片段来自另一个源文件或来源不明，本文件的输出改用名称“%3”")
                       .arg(file, printable(stem), printable(m_stem)));
    }
}

SourceSet::~SourceSet()
{
    let_go();
}

QString SourceSet::twin_mark() const
{
    return twin_mark_of(m_stem, m_own_stem);
}

QStringList SourceSet::pattern_extensions() const
{
    QStringList extensions{m_extension, QStringLiteral("m4a"), QStringLiteral("mp4")};
    extensions.removeDuplicates();
    return extensions;
}

QStringList SourceSet::names_for(const QString &stem) const
{
    // Names a pattern gives need not hold the stem, which is all the
    // runner's names of a stem are sure to hold.
    if (m_pattern.empty())
        return m_job.runner->names_in(m_dir, stem);
    return tools::list_folder(m_dir);
}

QStringList SourceSet::files_now() const
{
    QStringList files = set_files(m_kind, m_stem, m_extension, m_job.runner->names_in(m_dir, m_stem));
    const QSet<QString> own(files.cbegin(), files.cend());
    for (const QString &name : m_claimed) {
        if (!own.contains(name) && QFileInfo(native_join(m_dir, name)).isFile())
            files << name;
    }
    files.removeDuplicates();
    return files;
}

QStringList SourceSet::earlier_files() const
{
    QStringList files;
    for (const EarlierFile &file : m_earlier)
        files << file.name;
    return files;
}

void SourceSet::claim(const QStringList &names)
{
    m_claimed += names;
    m_claimed.removeDuplicates();
    if (m_job.runner->dry())
        return;
    QStringList files = files_now() + names;
    files.removeDuplicates();
    write_record(files);
}

void SourceSet::write_record(const QStringList &files) const
{
    SetRecord record;
    record.source = m_source;
    const QFileInfo source(m_source);
    record.size = source.size();
    record.modified = source.lastModified();
    record.mode = m_mode;
    record.files = files;
    m_job.runner->write_output(native_join(m_dir, set_record_name(m_stem)), set_record_text(record));
}

void SourceSet::settle(FileOutcome &outcome)
{
    m_claimed += outcome.written;
    m_claimed.removeDuplicates();
    if (m_kept_for_want_of_trash)
        outcome.kept_earlier_set = true;
    if (m_job.runner->dry() || outcome.status != FileOutcome::Status::Done || outcome.pieces == 0)
        return;
    // A complete set replaces the earlier one as a whole: its files that
    // this run did not write (another count, the other numbering, the
    // other mode's extension) go to the trash, never deleted outright.
    // A set may hold a hundred thousand pieces.
    const QSet<QString> written(outcome.written.cbegin(), outcome.written.cend());
    QStringList stale;
    for (const QString &name : files_now()) {
        if (!written.contains(name))
            stale << native_join(m_dir, name);
    }
    if (stale.isEmpty())
        return;
    const QStringList kept = m_job.runner->move_to_trash(stale);
    if (kept.isEmpty())
        return;
    outcome.kept_earlier_set = true;
    report_log(m_job.reporter,
               QCoreApplication::translate("Split", "[提示] 上次留下的 %1 个“%2”旧片段无法移到回收站，已保留（%3）")
                   .arg(kept.size())
                   .arg(printable(m_stem), printable(QDir::toNativeSeparators(m_dir))));
}

void SourceSet::let_go() noexcept
{
    if (m_job.runner->dry())
        return;
    try {
        // An earlier file that is gone, or stands replaced, went to the
        // trash: nothing replaces or removes one otherwise.
        qsizetype moved = 0;
        for (const EarlierFile &earlier : m_earlier) {
            const QFileInfo now(native_join(m_dir, earlier.name));
            if ((!now.exists() && !now.isSymLink()) || now.size() != earlier.size
                || now.lastModified() != earlier.modified)
                ++moved;
        }
        if (moved > 0) {
            report_log(m_job.reporter,
                       QCoreApplication::translate("Split", "[提示] 已将上次留下的 %1 个“%2”旧片段移到回收站（%3）")
                           .arg(moved)
                           .arg(printable(m_stem), printable(QDir::toNativeSeparators(m_dir))));
        }
        const QStringList files = files_now();
        if (files.isEmpty())
            m_job.runner->remove_output(native_join(m_dir, set_record_name(m_stem)));
        else
            write_record(files);
    } catch (...) {
        // The record only steers later runs; a set without one is kept
        // apart from them, never lost.
    }
}

} // namespace mirdavel::split
