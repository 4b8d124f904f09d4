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

// A sheet's bytes as text. Valid UTF-8 (with or without a byte-order mark)
// and UTF-16 with a mark are taken as they are. Otherwise the East Asian
// encodings sheets are written in (GB18030, a superset of GBK; Big5;
// Shift-JIS) and `locale_codec` (the system's, when it is none of these
// and not UTF-8) are tried: each that decodes without an error is scored by
// the share of its two-byte characters that fall among that encoding's
// common characters (GB2312's first level and punctuation, Big5's first
// level and punctuation, Shift-JIS kana, punctuation and first-level kanji),
// since one encoding's bytes read in another decode to rare characters or
// half-width kana. The best score of at least one half wins, the locale's
// codec on a tie; failing all, the locale's codec when it decodes without
// an error. Throws Error when no encoding reads the bytes.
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
