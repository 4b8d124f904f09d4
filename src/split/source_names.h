#pragma once

#include "common/os_kind.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace mirdavel::split {

// The names of a source: its file name, its extension (after the last dot,
// lower-cased; leading dots begin none) and its base name (letter case kept).
struct SourceName {
    QString file_name;
    QString base;
    QString extension;
};

SourceName source_name(const QString &path);

// The output folder of a file: the chosen folder, or the source's own
// folder when none was chosen.
QString output_base_folder(const QString &out_folder, const QString &source);

// The folder a source's pieces go to: "split_output" in its output folder.
QString split_output_folder(const QString &out_folder, const QString &source);

// Names that fit: every name written for a stem (pieces, their temporary
// names, the segment muxer's list, the lock, the report, the set's record,
// the trimmed file) fits platform::NAME_LIMIT. The longest is the list of a
// segment run that begins at the last piece a plan may have, under its
// temporary name: ".mirdavel-<token>.<stem>_part100000.<extension>.csv".
// The room a stem has, counting its extension as at least 4 long, so that
// sources with the same base name and the usual extensions get the same
// stem.
qsizetype stem_room(const QString &extension, OsKind os = current_os());

// A base name as a stem: itself, or when too long its longest beginning
// that fits stem_room, cut between two characters.
QString fitted_stem(const QString &base, const QString &extension, OsKind os = current_os());

// The stem of a source that has no twin: its base name, fitted.
QString own_stem(const QString &source_path, OsKind os = current_os());

// Whether `stem` was shortened from `base` (a twin's " (2)" aside).
bool is_shortened_stem(const QString &base, const QString &stem);

// The room a chapter title has in the names of a set of `pieces` pieces
// of `stem` in `out_dir` ("<stem>_part<number> <title>.<extension>", under
// its temporary name too, and in a path the system can open).
qsizetype title_room(const QString &out_dir, const QString &stem, const QString &extension,
                     std::int64_t pieces, bool fast, OsKind os = current_os());

// Throws Error when the paths of the outputs of `stem` in `out_dir` would
// pass the system's limit: the file is then not processed at all.
void check_path_room(const QString &out_dir, const QString &stem, const QString &extension,
                     OsKind os = current_os());

// The log line that says a file's output names were shortened.
QString shortened_names_line(const QString &source, const QString &stem);

// The stem each source's outputs are named after. Sources with the same
// base name whose outputs go to the same folder would overwrite each other:
// the later ones in list order get "Talk (2)", "Talk (3)", ...; a source
// without such a twin keeps its base name (both fitted: the twin's number
// always fits). `folders` gives each source's output folder. Where the
// names do not hold the stem (a name pattern without it), every two
// sources of one folder are twins: the later one's names get its number.
struct StemChoice {
    QString stem;
    bool renamed = false;
};
std::vector<StemChoice> distinct_stems(const QStringList &sources, const QStringList &folders,
                                       OsKind os = current_os(), bool names_hold_stem = true);

// "Talk (2)": the base name with a number, shortened so that the number
// always fits.
QString numbered_stem(const QString &base, const QString &extension, int n, OsKind os = current_os());

// The log line that says a twin was renamed.
QString renamed_twin_line(const QString &source, const QString &stem);
// The line that says so where the names do not hold the stem: they end in
// the twin's `mark` (" (2)").
QString marked_twin_line(const QString &source, const QString &mark);

// A base name as the segment muxer must see it in an output pattern.
QString escape_pattern_text(const QString &text);

// Output names, built from their parts: a "%1" or "%d" in a source's name
// stays as it is, never read as a placeholder.
// "Talk_part3.mp3": a piece of normal and precise mode.
QString piece_name(const QString &stem, std::int64_t index, const QString &extension);
// "Talk_part%05d.mp3", escaped for the segment muxer: the pieces of fast mode.
QString segment_pattern_name(const QString &stem, const QString &extension);
// "Talk_part3 Intro.mp3" from "Talk_part3.mp3" and a safe title: a piece
// named after its chapter; an empty title (none had room) names none.
QString titled_piece_name(const QString &numbered_name, const QString &title);
// "Talk_pieces.csv": the report of a source's pieces, beside them.
QString report_name(const QString &stem);
// "Talk_trim.mp3": the output of the trim-only batch.
QString trim_name(const QString &stem, const QString &extension);

// A piece of `stem` in either numbering ("Talk_part3.mp3", "Talk_part00003.mp3"),
// with or without a chapter title ("Talk_part3 Intro.mp3"), with one of
// `extensions`. "Talk_part3_part1.mp3" is a piece of another source
// ("Talk_part3"), not of "Talk"; so is "Talk_part3 b_part1.mp3" (of
// "Talk_part3 b"), and "Talk_part3 b_pieces.csv" is that source's report.
bool is_piece_name_of(const QString &stem, const QString &file_name, const QStringList &extensions);
// Any output of `stem`: a piece with any extension, a trimmed file, or a
// file named after one of them plus an extension of its own (the segment
// muxer's list beside its first piece).
bool is_output_name_of(const QString &stem, const QString &file_name);
// The stems whose outputs a name in an output folder may be: the text
// before each "_part<digit>" and each "_trim." in it, or in the final name
// of a temporary name. Every name that is_piece_name_of, trim_name or
// is_output_name_of gives a stem has that stem among them, so the names of
// a folder can be sorted by stem once.
QStringList stems_named_in(const QString &name);

} // namespace mirdavel::split
