#pragma once

#include "split/chapter_plan.h"
#include "split/cue_sheet.h"
#include "tools/command_lines.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace mirdavel::split {

// What a file's pieces are tagged with: nothing, or their numbers and
// titles, and for a cue sheet's tracks the album's tags too.
struct PieceTagging {
    bool on = false;
    const CueSheet *sheet = nullptr;
    // The sheet's tracks over all its files: a track's "n/N" counts them all.
    std::int64_t sheet_tracks = 0;
};

// The tags of piece `index` of `count`, whose file is named `file_name`;
// `chapter` is the chapter or track it holds, when it holds one. The title
// is the chapter's or track's, else the file name without its extension.
// Empty when tagging is off.
tools::PieceTags piece_tags(const PieceTagging &tagging, const ChapterPlan &chapters,
                            std::optional<std::size_t> chapter, std::int64_t index, std::int64_t count,
                            const QString &file_name);

} // namespace mirdavel::split
