/*
 * Gives one source file a name stem of its own in the output folder and looks after the files
 * written under it. The constructor tries stems until it can hold one whose files are this
 * source's or absent, and records the claim. Names are added through claim, and settle moves what
 * a complete new set replaces to the trash. The destructor then reports what was moved and
 * rewrites the record from the files on disk. The hold, the record and the list of claimed names
 * together keep the sets of different sources apart.
 */
#include "split/set_record.h"

#include "common/error.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "split/source_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace mirdavel::split {

using platform::native_join;

QStringList set_files(SetKind kind, const QString &stem, const QString &source_extension, const QStringList &names)
{
    // Outputs may have the source's extension or one of these two, so a set left by the other mode
    // is found too. Duplicates go, as the source may itself be m4a or mp4.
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

bool recorded_for_another(const outputs::OutputFolder &folder, const QString &stem, const QString &source)
{
    // No record gives false: the stem is then not known to be another's.
    const std::optional<outputs::SetRecord> record = folder.read_record(stem);
    return record && !outputs::same_source(record->source, source);
}

} // namespace

namespace {

// The names a record lists that are still there: in `names`, or found
// where `names` (the stem's own) leave them out.
QStringList recorded_files(const QString &dir, const outputs::SetRecord &record, const QStringList &names)
{
    const QSet<QString> known(names.cbegin(), names.cend());
    QStringList files;
    for (const QString &name : record.files) {
        // A record lists plain names in its own folder, so hidden names and anything with a path
        // separator are passed over.
        if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')))
            continue;
        if (known.contains(name) || QFileInfo(native_join(dir, name)).isFile())
            files << name;
    }
    return files;
}

} // namespace

// Tries `stem` first, then numbered stems, until one passes every check; each `continue` moves on
// to the next. When the loop ends, m_stem is held and its record is written. Failing to hold the
// first stem throws unless a record shows that it belongs to another source.
SourceSet::SourceSet(const QString &dir, const QString &stem, const QString &source, SetKind kind,
                     const QString &mode, const FileJob &job, const NamePattern &pattern)
    : m_folder(job.outputs->at(dir)),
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
        // A numbered stem may equal the one already tried as the first candidate.
        if (n > 1 && candidate == stem)
            continue;
        // Declared inside the loop, so giving up a candidate drops its hold before the next is
        // tried.
        std::shared_ptr<void> held;
        try {
            held = m_folder.hold_set(candidate);
        } catch (const FileSystemError &) {
            // Caught ahead of Error, so that trouble with the folder ends the search and is not
            // taken for a stem held by another writer.
            throw;
        } catch (const Error &) {
            // Another writer holds it. One writer per set: unless its record
            // shows another source's writer (which has taken that stem),
            // the file fails at once.
            if (n == 1 && !recorded_for_another(m_folder, candidate, m_source))
                throw;
            continue;
        }
        // Listed after the hold is taken, so the names are not those of a moment when another
        // writer still had the stem.
        names = names_for(candidate);
        QStringList earlier = set_files(kind, candidate, m_extension, names);
        const std::optional<outputs::SetRecord> record = m_folder.read_record(candidate);
        const bool ours = record && outputs::same_source(record->source, m_source);
        const QStringList listed = ours ? recorded_files(dir, *record, names) : QStringList();
        // Files that no record ties to this source are left alone. A stem with a foreign record
        // but no files of its own left can still be taken.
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
        // Adds recorded files that the naming rule alone does not recognise, such as names given
        // by a pattern.
        for (const QString &name : listed) {
            if (!earlier.contains(name))
                earlier << name;
        }
        if (!earlier.isEmpty()) {
            // Replacing pieces that cannot go to the trash would lose them.
            if (!m_folder.can_trash(earlier.first())) {
                // Only the first set that had to be kept is remembered, for the message below. One
                // file is tested on behalf of the whole set.
                if (kept_stem.isEmpty())
                    kept_stem = candidate;
                continue;
            }
            for (const QString &name : earlier) {
                const QFileInfo info(native_join(dir, name));
                // Size and time are noted now so that let_go can tell later whether the file was
                // moved or replaced.
                m_earlier.push_back({name, info.size(), info.lastModified()});
            }
        }
        // From here the hold lives as long as this object.
        m_held = std::move(held);
        m_replaces_own = ours;
        m_stem = candidate;
        m_claimed = listed;
        // Written before any piece is, and with the earlier files in it, so a run that breaks off
        // still leaves them tied to this source.
        write_record(earlier);
        break;
    }
    const QRegularExpression form = pattern_name_form(m_pattern, m_stem, twin_mark(), pattern_extensions());
    // `names` is still the listing of the stem that was chosen. A leftover is taken only if its
    // final name would belong to that stem or fit the pattern.
    m_folder.remove_leftovers(names, [&](const QString &final_name) {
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
    // folder's names of a stem are sure to hold.
    if (m_pattern.empty())
        return m_folder.names_of(stem);
    return outputs::list_folder(m_folder.path());
}

QStringList SourceSet::files_now() const
{
    QStringList files = set_files(m_kind, m_stem, m_extension, m_folder.names_of(m_stem));
    const QSet<QString> own(files.cbegin(), files.cend());
    for (const QString &name : m_claimed) {
        // Claimed names are checked on disk, as a claim may come before its file is written.
        if (!own.contains(name) && QFileInfo(native_join(m_folder.path(), name)).isFile())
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
    if (m_folder.dry())
        return;
    // files_now leaves out names without a file yet, so the new names are added by hand to get
    // them into the record.
    QStringList files = files_now() + names;
    files.removeDuplicates();
    write_record(files);
}

void SourceSet::write_record(const QStringList &files) const
{
    outputs::SetRecord record;
    record.source = m_source;
    const QFileInfo source(m_source);
    record.size = source.size();
    record.modified = source.lastModified();
    record.mode = m_mode;
    record.files = files;
    m_folder.write_record(m_stem, record);
}

std::optional<QString> SourceSet::earlier_report() const
{
    // Only a set of pieces recorded for this source can have a report that is ours to replace.
    if (m_kind != SetKind::Pieces || !m_replaces_own)
        return std::nullopt;
    const QString name = report_name(m_stem);
    if (!QFileInfo(native_join(m_folder.path(), name)).isFile())
        return std::nullopt;
    return name;
}

// Must run after the cutting. The written names are claimed first, even for a run that stopped, so
// the record covers them. Unless the run is done and gave at least one piece, the earlier files
// then stay where they are.
void SourceSet::settle(FileOutcome &outcome, bool wrote_report)
{
    m_claimed += outcome.written;
    m_claimed.removeDuplicates();
    if (m_kept_for_want_of_trash)
        outcome.kept_earlier_set = true;
    if (m_folder.dry() || outcome.status != FileOutcome::Status::Done || outcome.pieces == 0)
        return;
    // A report written by this run has taken the earlier one's place under the same name and must
    // not be moved away.
    if (const std::optional<QString> report = earlier_report(); report && !wrote_report)
        trash_earlier_report(*report);
    // A complete set replaces the earlier one as a whole: its files that
    // this run did not write (another count, the other numbering, the
    // other mode's extension) go to the trash, never deleted outright.
    // A set may hold a hundred thousand pieces.
    const QSet<QString> written(outcome.written.cbegin(), outcome.written.cend());
    QStringList stale;
    // If the earlier set had five pieces and this run wrote the first three under the same names,
    // the other two are stale.
    for (const QString &name : files_now()) {
        if (!written.contains(name))
            stale << name;
    }
    if (stale.isEmpty())
        return;
    // The names returned are those that could not be moved, so an empty list means success.
    const QStringList kept = m_folder.move_to_trash(stale);
    if (kept.isEmpty())
        return;
    outcome.kept_earlier_set = true;
    report_log(m_job.reporter,
               QCoreApplication::translate("Split", "[提示] 上次留下的 %1 个“%2”旧片段无法移到回收站，已保留（%3）")
                   .arg(kept.size())
                   .arg(printable(m_stem), printable(QDir::toNativeSeparators(m_folder.path()))));
}

void SourceSet::trash_earlier_report(const QString &report) const
{
    const QString folder = printable(QDir::toNativeSeparators(m_folder.path()));
    if (m_folder.move_to_trash({report}).isEmpty()) {
        report_log(m_job.reporter, QCoreApplication::translate("Split", "[提示] 已将上次的片段清单“%1”移到回收站（%2）")
                                       .arg(printable(report), folder));
    } else {
        report_log(m_job.reporter,
                   QCoreApplication::translate("Split", "[提示] 上次的片段清单“%1”无法移到回收站，已保留（%2）")
                       .arg(printable(report), folder));
    }
}

// Called by the destructor, so nothing may escape from it: an exception leaving a noexcept
// function ends the program.
void SourceSet::let_go() noexcept
{
    if (m_folder.dry())
        return;
    try {
        // An earlier file that is gone, or stands replaced, went to the
        // trash: nothing replaces or removes one otherwise.
        qsizetype moved = 0;
        for (const EarlierFile &earlier : m_earlier) {
            const QFileInfo now(native_join(m_folder.path(), earlier.name));
            // exists() is false for a link whose target is gone, so the link test keeps such a
            // link from counting as a missing file.
            if ((!now.exists() && !now.isSymLink()) || now.size() != earlier.size
                || now.lastModified() != earlier.modified)
                ++moved;
        }
        if (moved > 0) {
            report_log(m_job.reporter,
                       QCoreApplication::translate("Split", "[提示] 已将上次留下的 %1 个“%2”旧片段移到回收站（%3）")
                           .arg(moved)
                           .arg(printable(m_stem), printable(QDir::toNativeSeparators(m_folder.path()))));
        }
        // The record ends up listing what is really there, not what was planned. With no files
        // left it is removed, and the stem is no longer tied to this source.
        const QStringList files = files_now();
        if (files.isEmpty())
            m_folder.remove_record(m_stem);
        else
            write_record(files);
    } catch (...) {
        // The record only steers later runs; a set without one is kept
        // apart from them, never lost.
    }
}

} // namespace mirdavel::split
