#pragma once

#include "split/chapter_plan.h"
#include "split/file_plan.h"
#include "split/file_steps.h"
#include "split/piece_tags.h"
#include "split/source_names.h"
#include "tools/command_lines.h"
#include "tools/tool_runs.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// A file is planned once and then cut by that plan: the plan of each media
// it cuts (the source, or each file of its cue sheet) is a value made here,
// and carrying it out writes what it says, checked against what the tools
// report they wrote.
namespace mirdavel::split::steps {

// One media cut into pieces of the set's stem: the source itself, or one of
// the files of its cue sheet.
struct CutTarget {
    QString path;        // the media cut
    SourceName name;     // the source's names, with the extension of the media cut
    ListedSource known;  // what the lister learned of the media
    const std::vector<tools::Chapter> *tracks = nullptr; // a cue sheet's, when cut at one
    const CueSheet *sheet = nullptr;
    std::int64_t sheet_tracks = 0;
};

// Whom a plan is for: a cut probes what cutting needs; a plan shown (the
// preview, --plan-json) also probes what only showing the pieces needs
// (the duration, and on video in fast mode the keyframes), so that it
// shows what the cut will then write.
enum class PlanUse { Cut, Show };

struct TargetPlan {
    CutTarget target;
    tools::CopySource source{QString()};
    FileSettings settings;
    QString stem; // the set's
    std::optional<double> duration; // as cutting knows it
    TrimWindow window;
    ChapterPlan chapters;
    std::vector<BoundaryMove> moves;
    double shortest_last = 0.0;
    bool fast = false;
    bool video = false;
    bool by_cuts = false;          // fast mode, one cut per piece (FLAC)
    bool has_video = false;        // precise mode: re-encoded into mp4
    QString extension;             // the pieces'
    // The line of a file with nothing to cut, and whether it was logged
    // while planning (a last piece left out).
    QString skipped;
    bool skip_logged = false;
    // A stop came while planning (during the silence scan).
    bool stopped = false;
    // Pieces and names as they will be written. In fast mode on video
    // cut without its keyframes read, the segment muxer settles them, and
    // the run's list takes their place (`keyframes_decide`); fast mode's
    // fixed seconds without a known end leave their count to ffmpeg.
    std::vector<Segment> pieces;
    QStringList names;
    std::vector<tools::PieceTags> tags; // empty with tags off
    bool keyframes_decide = false;
    std::optional<std::vector<double>> keyframe_starts;
    PieceTagging tagging;
};

// The tags of `pieces` (a plan's, or what the muxer wrote of it) under
// `names`, as track n of `count`, each with its chapter's title.
std::vector<tools::PieceTags> tags_of_pieces(const TargetPlan &plan, const std::vector<Segment> &pieces,
                                             const QStringList &names, std::int64_t count);

TargetPlan plan_target(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                       const QString &out_dir, const FileJob &job, PlanUse use);

// The plan as the preview, --plan-json and the dry run show it.
FilePlan shown_plan(const TargetPlan &plan);

struct CutResult {
    FileOutcome outcome;
    std::vector<Segment> planned;
    std::vector<char> snapped;
    std::vector<tools::ListedPiece> muxed;
};

// Cuts a target by its plan.
CutResult carry_out(const TargetPlan &plan, const PieceNaming &naming, const QString &out_dir, const FileJob &job);

// What the segment muxer wrote, as the plan it carried out: the pieces'
// spans in source seconds (on video from the keyframe the copy began at),
// checked against the plan, and their final names. Throws when a piece
// misses its plan.
void reconcile_fast_pieces(const TargetPlan &plan, const PieceNaming &naming, const QString &out_dir,
                           FileOutcome &outcome, std::vector<tools::ListedPiece> &listed,
                           std::vector<Segment> &written, const FileJob &job);

} // namespace mirdavel::split::steps
