#pragma once

#include "common/os_kind.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Name patterns for pieces: "{stem} - {n:02}" names the third piece of
// "Talk.mp3" "Talk - 03.mp3". Fields:
//   {stem}              the source's name (a twin's with its " (2)")
//   {n}, {n:03}         the piece's number from 1, plain or zero-padded
//   {count}             how many pieces the file gave
//   {title}             the chapter's title; empty without chapters
//   {start}, {end}      where the piece begins and ends in the source, as
//                       01m30s, or 1h02m03s when the set reaches an hour
//   {start_s}, {end_s}  the same in seconds (90, 90.5)
//   {ext}               the extension's text
// "{{" and "}}" write a brace. ".<extension>" always ends the name, so ffmpeg
// knows what to write. An empty title writes nothing, and takes the spaces,
// dashes, underscores and dots before it along (after it, when it opens the
// name). A pattern without {stem} gets a twin's " (2)" at the end of its
// names instead.
namespace mirdavel::split {

struct NamePattern {
    enum class Field { Text, Stem, Number, Count, Title, Start, End, StartSeconds, EndSeconds, Extension };
    struct Part {
        Field field = Field::Text;
        QString text; // for Text
        int width = 0; // for Number: zero-padded to this many digits
        friend bool operator==(const Part &, const Part &) = default;
    };
    std::vector<Part> parts;

    // The default names of each mode.
    bool empty() const { return parts.empty(); }
    bool names_stem() const;
    bool has(Field field) const;
    friend bool operator==(const NamePattern &, const NamePattern &) = default;
};

// A pattern as typed, or why it is refused: its form, two pieces that may
// get one name (no number, start or end), a name that leads out of the
// output folder, a character the file systems refuse, a hidden name.
struct PatternReading {
    std::optional<NamePattern> pattern;
    QString problem; // the message naming the pattern as typed
};
PatternReading read_name_pattern(const QString &typed);

// What the fields of one piece hold.
struct PieceFields {
    QString stem;
    QString twin_mark; // " (2)" of a twin, for a pattern without {stem}
    std::int64_t number = 1;
    std::int64_t count = 1;
    QString title;
    double start = 0.0;
    double end = 0.0;
    bool hours = false; // the set reaches an hour: every time shows its hours
    QString extension;
};

// "01m30s", or "1h01m30s" with hours: to the nearest second.
QString clock_field(double seconds, bool hours);
// "90", "90.5": to the millisecond.
QString seconds_field(double seconds);

// The piece's file name. Too long a name gives up the end of its title
// first (the name and its temporary name fit platform::NAME_LIMIT); nothing
// when even that is not enough.
std::optional<QString> pattern_piece_name(const NamePattern &pattern, const PieceFields &fields,
                                          OsKind os = current_os());

// Whether `file_name` may be a piece that `pattern` names for `stem` (with
// `twin_mark`), with one of `extensions`, whatever its number, times and
// title.
bool matches_pattern_name(const NamePattern &pattern, const QString &stem, const QString &twin_mark,
                          const QString &file_name, const QStringList &extensions);
// The same test as an expression, to try many names with.
QRegularExpression pattern_name_form(const NamePattern &pattern, const QString &stem, const QString &twin_mark,
                                     const QStringList &extensions);

// " (2)" of a twin's stem "Talk (2)" made from `own_stem`; empty for the
// source's own stem.
QString twin_mark_of(const QString &stem, const QString &own_stem);

} // namespace mirdavel::split
