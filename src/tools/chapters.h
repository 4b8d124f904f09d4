#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace mirdavel::tools {

// One chapter of a media file, in source seconds, as ffprobe reports it.
struct Chapter {
    double start = 0.0;
    double end = 0.0;
    QString title; // empty when the chapter has none
    // The number its piece's name carries; 0: its place in the list.
    std::int64_t number = 0;
    // A cue track's own performer; empty for a file's chapters.
    QString performer = {};
    friend bool operator==(const Chapter &, const Chapter &) = default;
};

QStringList chapters_probe_command(const QString &ffprobe, const QString &path);

// The chapters of ffprobe's "-show_chapters" JSON, in start order; chapters
// that end where they start (or before) are left out. Throws ParseError.
std::vector<Chapter> parse_chapters_output(const QString &json_text);

// The chapters of a file; empty when it has none. Throws ToolFailure,
// StartFailure or ParseError.
std::vector<Chapter> probe_chapters(const QString &path);

} // namespace mirdavel::tools
