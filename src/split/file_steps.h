#pragma once

#include "split/chapter_plan.h"
#include "split/file_processor.h"
#include "split/name_pattern.h"
#include "split/piece_tags.h"
#include "split/split_plan.h"
#include "split/source_names.h"
#include "tools/command_lines.h"
#include "tools/tool_runs.h"

#include <QString>
#include <QStringList>

#include <vector>

// The steps of cutting one file, shared by the files that hold them:
// fast_split.cpp (one segment-muxer run, or FLAC piece by piece),
// piece_split.cpp (one cut per piece, in normal and precise mode) and
// output_set.cpp (the report beside the pieces).
namespace mirdavel::split {
class SourceSet;
}

namespace mirdavel::split::steps {

// How a file's pieces are named: each mode's own names, or by a pattern
// for the set's stem.
struct PieceNaming {
    NamePattern pattern;
    QString stem;
    QString twin_mark;
    SourceSet *set = nullptr; // claims the names before they are written
};

// What a piece's name may tell of it.
struct PieceFacts {
    double start = 0.0;
    double end = 0.0;
    QString title;
};

// The pattern's names of a file's pieces, claimed for its set. Throws when
// two pieces would get one name or a name cannot fit.
QStringList pattern_names(const PieceNaming &naming, const std::vector<PieceFacts> &pieces,
                          const QString &extension);

// Fast mode writes numbered pieces; with a pattern each then gets its name,
// from what the segment muxer wrote.
void name_fast_pieces_by_pattern(const QString &out_dir, const PieceNaming &naming, const ChapterPlan &chapters,
                                 const TrimWindow &window, const SplitPlan &plan, FileOutcome &outcome,
                                 std::vector<tools::ListedPiece> &listed, const FileJob &job);

void log(const FileJob &job, const QString &text);
void count_step(const FileJob &job);
// A "[跳过]" line, and the file skipped.
FileOutcome skipped(const FileJob &job, const QString &line);

// The shortest last piece worth writing is decided before any run: one
// frame of what is written (after re-encoding, of the output's codec)
// past the delay the source's encoder left at its start. A planned last
// piece shorter than that is left out here with a "[跳过]" line; the
// window then ends where it began. Where the segment muxer alone knows
// where the last piece begins (fast mode, fixed seconds), the rule is
// only given back, for the run to apply to the piece the muxer wrote.
// `only_piece_left_out` gets the "[跳过]" line when the only piece was
// left out (empty otherwise). A copy whose
// pieces before the last may hold a single frame fails here, before any
// run.
double leave_out_short_last_piece(SplitPlan &plan, TrimWindow &window, bool muxer_decides_last,
                                  const QString &file_path, const SourceName &name, bool precise,
                                  const FileJob &job, QString &only_piece_left_out);

// Logs the "[跳过]" line of a last piece left out, and gives it.
QString log_short_last_piece(const FileJob &job, const SourceName &name, double seconds, double shortest);

// The "[跳过]" line of a plan with nothing to cut (in `fast` mode, or the
// others); none when it has pieces.
std::optional<QString> nothing_to_cut_line(const SplitPlan &plan, bool fast, bool window_empty,
                                           const SourceName &name);

// The names of the pieces of normal and precise mode ("Talk_part3.mp3",
// with a chapter's title after the number) and of fast mode's segment
// runs ("Talk_part00003.mp3"; the titles follow the pieces' order, as
// they do in a dry run). Precise mode writes `precise_extension`.
QString segment_piece_name(const QString &stem, std::int64_t index, const QString &extension,
                           const ChapterPlan &chapters);
QString precise_extension(bool has_video);
QStringList fast_piece_names(const QString &stem, const QString &extension, std::int64_t count,
                             const ChapterPlan &chapters, const TrimWindow &window);

// Inside a handler: throws its failure again, as a PartialFailure when
// `kept` pieces were written whole before it.
[[noreturn]] void rethrow_keeping(const std::exception &failure, std::int64_t kept);

// The pieces of a fast-mode plan as spans of the window.
std::vector<Segment> fast_plan_pieces(const SplitPlan &plan, const TrimWindow &window);

// Fast mode: one segment-muxer run (or batched runs) over the window; a
// FLAC source one piece at a time. `video` sources may give fewer pieces
// than planned, where keyframes merge cuts.
// `shortest_last` is the shortest last piece the segment muxer may keep.
// A source cut piece by piece (`by_cuts`) takes its tags in those runs,
// by the names `naming` will give its pieces.
FileOutcome run_fast(const tools::CopySource &source, const SourceName &name, const QString &stem,
                     const TrimWindow &window, const SplitPlan &plan, SplitMethod method, bool video,
                     const QString &out_dir, const FileJob &job, std::vector<tools::ListedPiece> *listed,
                     double shortest_last, bool by_cuts, const ChapterPlan &chapters,
                     const PieceNaming &naming, const PieceTagging &tagging);

// Fast mode's segment runs write the source's tags into every piece: once
// the pieces have their names, one run per batch of them copies each with
// its own tags over it. A failure leaves the pieces as they were, and
// fails the file with them kept.
void tag_fast_pieces(const QString &out_dir, const PieceTagging &tagging, const ChapterPlan &chapters,
                     const TrimWindow &window, FileOutcome &outcome,
                     const std::vector<tools::ListedPiece> &listed, const FileJob &job);

// Fast mode writes numbered pieces; each then gets its chapter's title
// (and a cue track's number).
void name_fast_pieces_by_chapter(const QString &out_dir, const QString &stem, const ChapterPlan &chapters,
                                 const TrimWindow &window, FileOutcome &outcome,
                                 std::vector<tools::ListedPiece> &listed, const FileJob &job);

// Normal and precise mode: one cut per planned segment, as the job's
// piece runner hands them out.
FileOutcome run_segments(const tools::CopySource &source, const SourceName &name, const QString &stem,
                         const SplitPlan &plan, const QString &out_dir, bool precise,
                         std::optional<bool> listed_has_video, bool window_empty, const FileJob &job,
                         const ChapterPlan &chapters, const PieceNaming &naming, const PieceTagging &tagging);

// "<stem>_pieces.csv" beside the pieces, replacing the one of an earlier run.
void write_piece_report(const QString &out_dir, const QString &stem, const std::vector<Segment> &planned,
                        const std::vector<char> &snapped, const QStringList &written,
                        const std::vector<tools::ListedPiece> &muxed, const FileJob &job);

} // namespace mirdavel::split::steps
