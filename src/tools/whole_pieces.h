#pragma once

#include "tools/command_lines.h"
#include "tools/finished_run.h"
#include "tools/run_report.h"
#include "tools/tool_runs.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What a finished run must show before its outputs get their final names:
// media in every piece, not far less than planned, and in a shared run each
// piece's share; otherwise the outputs go with the run, or its pieces are
// cut again alone.
namespace mirdavel::tools {

// Gives a cut's output its final name, when the run wrote media into it
// and not far less than `to - ss` (when `to` lies past `ss`); otherwise
// throws ToolFailure, and the output goes with `run`. A piece that another
// piece of its source follows (`followed`) must hold at least half its
// length, however short; a last one may miss up to a second of it.
void commit_cut(FinishedRun run, const QString &dst, double ss, std::optional<double> to, bool followed = false);

// Gives a segment run's pieces their final names, by the muxer's own list,
// each holding media; gives how many (a dry run writes nothing: it counts
// the `planned` pieces). `listed` gets each piece's span of the source from
// `ss`. With `last`, a last piece shorter than its `shortest` is left out
// and said so, and the tool's words on a source cut short are handed on.
// Throws NothingPastStart when the run began past the source's media.
std::int64_t commit_segments(FinishedRun run, std::optional<std::int64_t> planned = std::nullopt, double ss = 0.0,
                             std::vector<ListedPiece> *listed = nullptr, EndOfSource *last = nullptr);

// Whether every piece of a run of several cuts of one source holds content,
// and not far less than its length: the run's packet rate per planned
// second, at its highest, stands for the source's. Anything else, or
// statistics missing, and the pieces are cut again one by one, each checked
// as a cut alone.
bool every_piece_has_content(const RunReport &report, const std::vector<CutSpan> &cuts);

// Whether every piece of a run that cuts several sources holds about its
// share of its source: the bytes ffmpeg muxed into it against the source's
// bytes for the piece's part of its length. A source's streams left out,
// or a stretch of it that compresses well, can make a whole piece look
// short; it is then only cut again on its own.
bool every_sourced_piece_has_content(const RunReport &report, const std::vector<SourcedCut> &cuts);

// Whether a shared segment run's output shows whole pieces by its own list:
// every piece holds media, and the tool did not say that some source ended
// early (which of them, its words do not tell).
bool shows_whole_pieces(const FinishedRun &set);

} // namespace mirdavel::tools
