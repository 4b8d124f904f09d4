/*
 * Plans how many consecutive items each shared ffmpeg command takes, before any command runs. Each
 * planner builds its command once empty and once per item; the difference in length is what that
 * item adds, and pack_runs fills runs greedily from those figures. The results are run sizes, not
 * indexes, so a caller walks its items in the same order, and the sizes add up to the number of
 * items.
 */
#include "tools/run_packing.h"

#include "outputs/temporary_outputs.h"
#include "tools/command_lines.h"
#include "tools/tool_runs.h"

#include <algorithm>

namespace mirdavel::tools {

qsizetype command_chars(const QStringList &args)
{
    // For "-i" and "a.mp3" this gives (2 + 3) + (5 + 3) = 13.
    qsizetype chars = 0;
    for (const QString &arg : args)
        chars += arg.size() + 3;
    return chars;
}

std::vector<std::size_t> pack_runs(std::size_t items, std::size_t most, int max_chars, qsizetype head,
                                   const std::function<qsizetype(std::size_t)> &own,
                                   const std::function<bool(std::size_t)> &alone)
{
    std::vector<std::size_t> runs;
    std::size_t count = 0;
    qsizetype chars = head;
    for (std::size_t k = 0; k < items; ++k) {
        const qsizetype added = own(k);
        const bool by_itself = alone(k);
        // The test for count > 0 keeps an empty run from being closed, so an item too long for any
        // command still gets a run, over the limit. With head 300, max_chars 1000 and items adding
        // 400, 300 and 200, the first two reach exactly 1000 and stay together; the third opens a
        // new run, giving sizes 2 and 1.
        if (count > 0 && (by_itself || count == most || chars + added > max_chars)) {
            runs.push_back(count);
            count = 0;
            chars = head;
        }
        ++count;
        chars += added;
        // Closed at once, so that the next item cannot join it.
        if (by_itself) {
            runs.push_back(count);
            count = 0;
            chars = head;
        }
    }
    if (count > 0)
        runs.push_back(count);
    return runs;
}

namespace {

// The cuts in their order in runs of at most `most`, each command within
// `max_chars` characters with its temporary names; a cut without an end
// runs alone.
std::vector<std::size_t> runs_within(const std::vector<SourceCut> &cuts, std::size_t most, int max_chars)
{
    const qsizetype empty = command_chars(shared_cut_command(QString(), std::vector<SourceCut>{}));
    return pack_runs(
        cuts.size(), most, max_chars, empty + TOOL_AND_REPORT,
        [&](std::size_t k) {
            // The empty command is subtracted because the head already counts it.
            return command_chars(shared_cut_command(QString(), std::vector<SourceCut>{cuts[k]})) - empty
                + outputs::temporary_name_overhead() + 8;
        },
        [&](std::size_t k) { return !cuts[k].cut.to; });
}

} // namespace

std::vector<std::size_t> shared_cut_runs(const CopySource &src, const std::vector<CutSpan> &cuts, int threads,
                                         int max_chars)
{
    if (cuts.empty())
        return {};
    // Division rounded up, so that the cuts spread over the threads: 10 cuts on 4 threads give (10
    // + 4 - 1) / 4 = 3 to a run. A thread count below 1 is taken as 1.
    const std::size_t spread = (cuts.size() + static_cast<std::size_t>(std::max(threads, 1)) - 1)
        / static_cast<std::size_t>(std::max(threads, 1));
    std::vector<SourceCut> sourced;
    for (const CutSpan &cut : cuts)
        sourced.push_back({src, cut});
    return runs_within(sourced, std::clamp<std::size_t>(spread, 1, MAX_CUTS_PER_RUN), max_chars);
}

std::vector<std::size_t> sourced_cut_runs(const std::vector<SourcedCut> &cuts, int max_chars)
{
    std::vector<SourceCut> sourced;
    for (const SourcedCut &each : cuts)
        sourced.push_back({each.src, each.cut});
    return runs_within(sourced, MAX_CUTS_PER_RUN, max_chars);
}

std::vector<std::size_t> lossless_piece_runs(const CopySource &src, const std::vector<CutSpan> &cuts,
                                             const QString &codec, int max_chars)
{
    const qsizetype empty = command_chars(lossless_pieces_command(QString(), src, {}, codec));
    return pack_runs(
        cuts.size(), MAX_LOSSLESS_PIECES_PER_RUN, max_chars, empty + TOOL_AND_REPORT,
        [&](std::size_t k) {
            // Its output and its share of the filter's points, with room
            // for the input range and the filter's words.
            return command_chars(lossless_pieces_command(QString(), src, {cuts[k]}, codec)) - empty
                + outputs::temporary_name_overhead() + 40;
        },
        [](std::size_t) { return false; });
}

std::vector<std::size_t> retag_runs(const std::vector<RetagPiece> &pieces, int max_chars)
{
    const qsizetype empty = command_chars(retag_command(QString(), {}));
    return pack_runs(
        pieces.size(), MAX_RETAGS_PER_RUN, max_chars, empty + TOOL_AND_REPORT,
        [&](std::size_t k) {
            return command_chars(retag_command(QString(), {pieces[k]})) - empty + outputs::temporary_name_overhead() + 8;
        },
        [](std::size_t) { return false; });
}

} // namespace mirdavel::tools
