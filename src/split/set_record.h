#pragma once

#include "outputs/output_folders.h"
#include "split/file_processor.h"
#include "split/name_pattern.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

// A set of outputs belongs to the source that wrote it. A hidden record
// beside the set (outputs/set_record.h) says which source that was; a job
// never replaces the set of another source (or one nobody recorded), and
// what it replaces of its own earlier set goes to the trash.
namespace mirdavel::split {

// What a set is made of: the pieces of a split ("Talk_part3.mp3",
// "Talk_part00003.mp3", "Talk_part3 Intro.mp3") or the one trimmed file
// ("Talk_trim.mp3"), with the source's extension or one a re-encoding
// gives (m4a, mp4).
enum class SetKind { Pieces, Trimmed };

// The names among `names` that belong to the set of `stem`.
QStringList set_files(SetKind kind, const QString &stem, const QString &source_extension,
                      const QStringList &names);

// The set one source writes into a folder, held for it from construction
// to destruction. The set takes the stem it is given unless that stem's
// files belong to another source, to nobody recorded, or to this source
// while they cannot go to the trash: then it takes the first free stem
// "<base> (2)", "<base> (3)", ..., and says so in a line. The record is
// written when the set is taken and again when it is let go (removed when
// the set then has no file). What runs of the stem that never ended left
// behind goes when the set is taken.
// Pieces named by a pattern may not carry the stem: the set's files are
// then those its record lists, and a name the pattern may give that the
// record does not list belongs to someone else. A rerun replaces what the
// record lists, whatever names an earlier pattern gave.
class SourceSet {
public:
    SourceSet(const QString &dir, const QString &stem, const QString &source, SetKind kind, const QString &mode,
              const FileJob &job, const NamePattern &pattern = {});
    ~SourceSet();
    SourceSet(const SourceSet &) = delete;
    SourceSet &operator=(const SourceSet &) = delete;

    const QString &stem() const { return m_stem; }
    // A twin's " (2)" for names without the stem (see NamePattern).
    QString twin_mark() const;

    // Names this run is about to write: the record lists them first, so
    // that pieces written by a run that never ends stay known as this
    // source's.
    void claim(const QStringList &names);

    // The files of this source's earlier set. Replacing it moves each to
    // the trash: one written again as its new piece takes its name, the
    // rest once the new set is whole.
    QStringList earlier_files() const;

    // The report of pieces ("<stem>_pieces.csv") this source's earlier set
    // left, if any: it describes that set, so a rerun that writes none
    // moves it to the trash with the set.
    std::optional<QString> earlier_report() const;

    // After a whole set (done, with pieces): the earlier files this run did
    // not write go to the trash, and so does the earlier report unless this
    // run wrote its own in its place. Marks the outcome when an earlier
    // piece of this source was kept for want of a trash.
    void settle(FileOutcome &outcome, bool wrote_report = false);

private:
    struct EarlierFile {
        QString name;
        qint64 size = -1;
        QDateTime modified;
    };

    QStringList files_now() const;
    QStringList names_for(const QString &stem) const;
    QStringList pattern_extensions() const;
    void write_record(const QStringList &files) const;
    void trash_earlier_report(const QString &report) const;
    void let_go() noexcept;

    std::shared_ptr<void> m_held;
    outputs::OutputFolder m_folder;
    QString m_stem;
    QString m_source;
    QString m_extension;
    QString m_mode;
    SetKind m_kind;
    const FileJob &m_job;
    std::vector<EarlierFile> m_earlier;
    NamePattern m_pattern;
    QString m_own_stem;
    // Names of the set beyond the stem's own pieces: those its record
    // listed, those claimed and those written.
    QStringList m_claimed;
    bool m_kept_for_want_of_trash = false;
    // The stem held this source's earlier set (its record said so).
    bool m_replaces_own = false;
};

} // namespace mirdavel::split
