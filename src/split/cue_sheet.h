#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// Cue sheets: the text that lists an album's tracks in one audio file (or
// one file per track), read without touching the media.
namespace mirdavel::split {

// "INDEX" times are minutes, seconds and frames of 1/75 s.
inline constexpr int CUE_FRAMES_PER_SECOND = 75;

struct CueTrack {
    std::int64_t number = 0;
    QString title;     // empty when the sheet gives none
    QString performer; // the track's own; empty when only the album has one
    // INDEX 01 and INDEX 00, in seconds of the track's FILE.
    double start = 0.0;
    std::optional<double> pregap;
    qsizetype line = 0; // the sheet's line of its INDEX 01
};

struct CueFile {
    QString name; // as the sheet writes it
    std::vector<CueTrack> tracks;
};

struct CueSheet {
    QString title;
    QString performer;
    QString genre;
    QString date;
    std::vector<CueFile> files; // each with at least one track
};

// The text of a sheet's bytes and the name of the encoding it was read in.
struct CueText {
    QString text;
    QString encoding;
};

// A sheet's bytes as text (split/cue_encoding.cpp). Valid UTF-8 (with or
// without a byte-order mark) and UTF-16 with a mark are taken as they are.
// Otherwise each encoding sheets are written in that decodes the bytes
// without an error is weighed: the East Asian ones (GB18030, a superset of
// GBK; Big5; Shift-JIS), Windows-1252 (what "ANSI" is on Western systems,
// Latin-1's letters), `locale_codec` (the system's, when it is not UTF-8)
// and a multi-byte encoding of uchardet's guess. Each reading is scored by
// the share of its characters beyond ASCII that are natural in it (an
// East Asian encoding's common characters, half of one for its less used
// ones, half-width kana in words; accented letters alone among plain ones,
// words of one script), uchardet's guess a quarter more. The best reading
// with at least half its characters natural wins, the locale's codec on a
// tie. A reading with a control, private or unassigned character beyond
// ASCII is mojibake and never taken. Throws Error when no reading passes.
CueText decode_cue_bytes(const QByteArray &bytes, const QByteArray &locale_codec);

// The sheet of a text: FILE, TRACK, INDEX 00/01, TITLE, PERFORMER (the
// album's before the first TRACK, a track's after it), REM GENRE and
// REM DATE; values quoted or not; other commands are passed over. Throws
// Error (with the line's number) for an INDEX time that is no mm:ss:ff, a
// TRACK before any FILE, a track without INDEX 01, a track whose INDEX 01
// is at or before the one of the track before it in the same FILE (times
// that go back, or a track of no length), or a sheet without tracks. An
// unquoted FILE name runs up to its last word, the file's type.
CueSheet parse_cue_text(const QString &text);

// A sheet file read and parsed, with the encoding it was read in.
struct CueRead {
    CueSheet sheet;
    QString encoding;
};
CueRead read_cue_sheet(const QString &path);

} // namespace mirdavel::split
