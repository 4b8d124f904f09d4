/*
 * Decides which chapter each piece of a source belongs to, and from that the file name and tags it
 * gets. chapter_of holds the matching rule, and both the naming and the tagging go through it, so
 * a piece's title agrees in the two places. Names come from a pattern when one is set, otherwise
 * from numbers with chapter titles worked in. The tags are made last, because they read the
 * finished names by piece index.
 */
#include "split/file_steps.h"
#include "split/target_plan.h"

#include "split/source_names.h"
#include "tools/command_lines.h"

#include <QSet>

#include <algorithm>

namespace mirdavel::split {

namespace {

// The segment muxer's list times a piece a little after its keyframe.
constexpr double CHAPTER_SLACK = 0.1;

} // namespace

std::optional<std::size_t> steps::chapter_of(const ChapterPlan &chapters, const TrimWindow &window,
                                             const std::vector<Segment> &pieces, std::size_t index, bool fast)
{
    const std::size_t count = chapters.titles.size();
    if (count == 0)
        return std::nullopt;
    // Outside fast mode piece n is chapter n, and pieces past the last title have none. An index
    // beyond the known pieces has no start time to compare, so it falls back to the same rule.
    if (!fast || index >= pieces.size())
        return index < count ? std::optional(index) : std::nullopt;
    std::size_t chapter = 0;
    // Boundaries count from the window's start, pieces from the source's. With a window at 10 and
    // boundaries 60 and 120, a piece starting at 69.95 passes 70 <= 70.05 but not 130, so it gets
    // chapter 1, the second title.
    for (std::size_t k = 0; k < chapters.plan.boundaries.size(); ++k) {
        if (window.start + chapters.plan.boundaries[k] <= pieces[index].start + CHAPTER_SLACK)
            chapter = k + 1;
    }
    // More boundaries than titles leave the later pieces in the last chapter. The early return for
    // no titles keeps count - 1 from wrapping.
    return std::min(chapter, count - 1);
}

QStringList steps::piece_names(const PieceNaming &naming, const ChapterPlan &chapters, const TrimWindow &window,
                               const std::vector<Segment> &pieces, const QString &extension, bool fast)
{
    const auto chapter = [&](std::size_t index) { return chapter_of(chapters, window, pieces, index, fast); };
    if (!naming.pattern.empty()) {
        std::vector<PieceFacts> facts;
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const std::optional<std::size_t> at = chapter(index);
            facts.push_back({pieces[index].start, pieces[index].end, at ? chapters.titles[*at] : QString()});
        }
        return pattern_names(naming, facts, extension);
    }
    QStringList names;
    if (!fast) {
        for (std::size_t index = 0; index < pieces.size(); ++index) {
            const QString numbered = piece_name(naming.stem, static_cast<std::int64_t>(index) + 1, extension);
            const std::optional<std::size_t> at = chapter(index);
            names << (at ? chapter_piece_name(chapters, *at, numbered, naming.stem) : numbered);
        }
        return names;
    }
    const QString pattern = segment_pattern_name(naming.stem, extension);
    // Holds the titled names given so far, so that a repeat within this call is noticed.
    QSet<QString> named;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        const QString numbered = tools::_pattern_to_first_file(pattern, static_cast<std::int64_t>(index) + 1);
        const std::optional<std::size_t> at = chapter(index);
        if (!at) {
            names << numbered;
            continue;
        }
        QString titled = chapter_piece_name(chapters, *at, numbered, naming.stem);
        // Two pieces of one chapter (keyframes of a video merged its cuts)
        // keep the numbers the muxer gave them.
        if (named.contains(titled))
            titled = titled_piece_name(numbered, chapters.titles[*at]);
        named.insert(titled);
        names << titled;
    }
    return names;
}

std::vector<tools::PieceTags> steps::tags_of_pieces(const TargetPlan &plan, const std::vector<Segment> &pieces,
                                                    const QStringList &names, std::int64_t count)
{
    std::vector<tools::PieceTags> tags;
    if (!plan.tagging.on)
        return tags;
    // Each piece reads names at its own index, so names needs an entry for every piece.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        tags.push_back(piece_tags(plan.tagging, plan.chapters, chapter_of(plan.chapters, plan.window, pieces, i, plan.fast),
                                  static_cast<std::int64_t>(i), count, names[static_cast<qsizetype>(i)]));
    }
    return tags;
}

} // namespace mirdavel::split
