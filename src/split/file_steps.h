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
struct TargetPlan;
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

// The chapter piece `index` of `pieces` holds: in fast mode the one its
// span begins in (on video the muxer opens a piece at the first keyframe
// after each chapter start, so the n-th piece may begin chapters later
// than the n-th chapter, and two pieces may then hold one), in the others
// its own. None without chapters.
std::optional<std::size_t> chapter_of(const ChapterPlan &chapters, const TrimWindow &window,
                                      const std::vector<Segment> &pieces, std::size_t index, bool fast);

// The names of a file's pieces, made here alone: by the pattern (claimed
// for the set when `naming` has one), or each mode's own names, fast
// mode's numbered as the segment muxer numbers them ("Talk_part00003.mp3")
// and the others' by their place ("Talk_part3.mp3"), with the title of the
// chapter each holds. Throws when a pattern would give two pieces one name
// or a name cannot fit.
QStringList piece_names(const PieceNaming &naming, const ChapterPlan &chapters, const TrimWindow &window,
                        const std::vector<Segment> &pieces, const QString &extension, bool fast);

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

// The extension of precise mode's pieces.
QString precise_extension(bool has_video);

// Inside a handler: throws its failure again, as a PartialFailure when
// `kept` pieces were written whole before it.
[[noreturn]] void rethrow_keeping(const std::exception &failure, std::int64_t kept);

// The pieces of a fast-mode plan as spans of the window.
std::vector<Segment> fast_plan_pieces(const SplitPlan &plan, const TrimWindow &window);
// Their cuts, in seconds from the window's start.
std::vector<double> window_cuts(const SplitPlan &plan, const TrimWindow &window);

// Fast mode: one segment-muxer run (or batched runs) over the window, its
// pieces under the muxer's numbered names until they are reconciled with
// the plan; a FLAC source one piece at a time, under the plan's names.
FileOutcome run_fast(const TargetPlan &plan, const QString &out_dir, const FileJob &job,
                     std::vector<tools::ListedPiece> *listed);

// Fast mode's segment runs write the source's tags into every piece: once
// the pieces have their names, one run per batch of them copies each with
// its own tags over it (`written`: their spans). A failure leaves the
// pieces as they were, and fails the file with them kept.
void tag_fast_pieces(const TargetPlan &plan, const QString &out_dir, const std::vector<Segment> &written,
                     FileOutcome &outcome, const FileJob &job);

// Normal and precise mode: one cut per planned piece, under its planned
// name, as the job's piece runner hands them out.
FileOutcome run_segments(const TargetPlan &plan, const QString &out_dir, const FileJob &job);

// "<stem>_pieces.csv" beside the pieces, replacing the one of an earlier run.
void write_piece_report(const QString &out_dir, const QString &stem, const std::vector<Segment> &planned,
                        const std::vector<char> &snapped, const QStringList &written,
                        const std::vector<tools::ListedPiece> &muxed, const FileJob &job);

} // namespace mirdavel::split::steps
