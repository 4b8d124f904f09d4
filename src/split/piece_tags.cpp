/*
 * Builds the tags of one piece from its chapter, its place among the pieces and the cue sheet, if
 * there is one. Each value falls back to a more general one when the chapter has none.
 */
#include "split/piece_tags.h"

#include "split/source_names.h"

#include <algorithm>

namespace mirdavel::split {

tools::PieceTags piece_tags(const PieceTagging &tagging, const ChapterPlan &chapters,
                            std::optional<std::size_t> chapter, std::int64_t index, std::int64_t count,
                            const QString &file_name)
{
    tools::PieceTags tags;
    if (!tagging.on)
        return tags;
    const auto pick = [&chapter](const std::vector<QString> &list) {
        return chapter && *chapter < list.size() ? list[*chapter] : QString();
    };
    // Track 5 of a 12-track sheet gives "5/12"; otherwise the second of 8 pieces gives "2/8". The
    // total is raised to the piece's own number if `count` is lower.
    if (tagging.sheet && chapter && *chapter < chapters.numbers.size() && tagging.sheet_tracks > 0)
        tags.track = QStringLiteral("%1/%2").arg(chapters.numbers[*chapter]).arg(tagging.sheet_tracks);
    else
        tags.track = QStringLiteral("%1/%2").arg(index + 1).arg(std::max(count, index + 1));
    tags.title = pick(chapters.tag_titles);
    if (tags.title.isEmpty())
        tags.title = source_name(file_name).base;
    if (tagging.sheet) {
        tags.album = tagging.sheet->title;
        tags.artist = pick(chapters.performers);
        if (tags.artist.isEmpty())
            tags.artist = tagging.sheet->performer;
        tags.date = tagging.sheet->date;
        tags.genre = tagging.sheet->genre;
    }
    return tags;
}

} // namespace mirdavel::split
