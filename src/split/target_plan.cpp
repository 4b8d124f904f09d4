#include "split/target_plan.h"

#include "common/error.h"
#include "common/printable.h"
#include "split/cue_sheet.h"
#include "split/silence_snap.h"
#include "split/source_facts.h"
#include "tools/probes.h"

#include <cmath>

namespace mirdavel::split::steps {

namespace {

// The muxer's cut times of a fast-mode plan, in seconds from where its
// input begins. Fixed seconds with no end known to the cut run the muxer's
// own interval to the end of the source; every other plan hands it its
// cuts (fixed seconds on video too, so that no cut falls past the window).
std::vector<double> muxer_cuts(const TargetPlan &plan, bool cut_knows_end, double origin)
{
    const SplitPlan &split = plan.chapters.plan;
    std::vector<double> cuts;
    if (split.form == SplitPlan::Form::FixedInterval && !cut_knows_end) {
        const double end = plan.window.end.value_or(0.0);
        for (double at = split.interval; origin + at < end; at += split.interval)
            cuts.push_back(at);
        return cuts;
    }
    return window_cuts(split, plan.window);
}

void plan_chapters(TargetPlan &plan, const QString &out_dir, const QString &stem)
{
    const CutTarget &target = plan.target;
    const SourceName &name = target.name;
    if (target.tracks) {
        plan.chapters = build_chapter_plan(plan.fast, *target.tracks, plan.window, {}, false);
        plan.chapters.number_width = cue_number_width(*target.tracks);
        const auto numbered = static_cast<std::int64_t>(std::pow(10, plan.chapters.number_width - 1));
        fit_titles(plan.chapters,
                   title_room(out_dir, stem, name.extension,
                              std::max(numbered, static_cast<std::int64_t>(plan.chapters.titles.size())), plan.fast));
    } else if (plan.settings.split.method == SplitMethod::Chapters) {
        plan.chapters = build_chapter_plan(
            plan.fast, target.known.chapters ? *target.known.chapters : tools::probe_chapters(target.path), plan.window);
        fit_titles(plan.chapters, title_room(out_dir, stem, name.extension,
                                             static_cast<std::int64_t>(plan.chapters.titles.size()), plan.fast));
    } else {
        plan.chapters.plan = build_split_plan(plan.fast, plan.settings.split, plan.window);
    }
}

// The pieces and their names, as they will be written.
void plan_pieces(TargetPlan &plan, const PieceNaming &naming, PlanUse use, bool cut_knows_end)
{
    const SplitPlan &split = plan.chapters.plan;
    if (!plan.fast) {
        plan.pieces = split.segments;
    } else if (split.form == SplitPlan::Form::FixedInterval && !plan.window.length) {
        return; // ffmpeg decides how many
    } else {
        plan.pieces = fast_plan_pieces(split, plan.window);
    }
    if (plan.fast && plan.video && !plan.by_cuts) {
        // Where each piece begins is worth a probe of the keyframes when it
        // shows: in a plan shown, the names of chapters or of a pattern's
        // times, and the piece report. Else the muxer's list tells it.
        const NamePattern &pattern = naming.pattern;
        const bool starts_show = use == PlanUse::Show || plan.settings.piece_report || !plan.chapters.titles.empty()
            || pattern.has(NamePattern::Field::Start) || pattern.has(NamePattern::Field::End)
            || pattern.has(NamePattern::Field::StartSeconds) || pattern.has(NamePattern::Field::EndSeconds);
        if (starts_show && plan.window.end) {
            const std::vector<double> keyframes = tools::probe_keyframes(plan.target.path);
            const double origin = copy_origin(plan.window.start, keyframes);
            plan.pieces = keyframe_true_pieces(plan.window.start, muxer_cuts(plan, cut_knows_end, origin),
                                               *plan.window.end, keyframes, tools::SEGMENT_TIME_DELTA);
            std::vector<double> starts;
            for (const Segment &piece : plan.pieces)
                starts.push_back(piece.start);
            plan.keyframe_starts = std::move(starts);
        } else {
            plan.keyframes_decide = true;
        }
    }
    // Fast mode's segment pieces get their names once the muxer wrote them.
    PieceNaming unclaimed = naming;
    if (use == PlanUse::Show || (plan.fast && !plan.by_cuts))
        unclaimed.set = nullptr;
    plan.names = piece_names(unclaimed, plan.chapters, plan.window, plan.pieces, plan.extension, plan.fast);
    plan.tags = tags_of_pieces(plan, plan.pieces, plan.names, static_cast<std::int64_t>(plan.pieces.size()));
}

} // namespace

TargetPlan plan_target(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                       const QString &out_dir, const FileJob &job, PlanUse use)
{
    TargetPlan plan;
    plan.target = target;
    plan.settings = settings;
    plan.stem = naming.stem;
    const SourceName &name = target.name;
    const ListedSource &known = target.known;
    const CuttingMode mode = settings.mode;
    plan.fast = mode == CuttingMode::Fast;
    plan.video = is_video(known, name.extension);
    plan.tagging = {settings.piece_tags, target.sheet, target.sheet_tracks};
    if (known.duration && *known.duration > 0.0)
        plan.duration = known.duration;
    // Copies of a MOV-family file leave out its chapter and timecode tracks.
    plan.source = tools::CopySource(target.path);
    if (mode != CuttingMode::Precise) {
        if (known.has_video.has_value()) // the lister read the streams
            plan.source.left_out = known.side_tracks;
        else if (tools::is_mov_family(name.extension))
            plan.source.left_out = tools::probe_media(target.path).side_tracks;
    }
    // WAV and AIFF are decoded and written again with their own encoder,
    // in fast mode as in normal mode.
    if (mode != CuttingMode::Precise && tools::is_pcm_family(name.extension))
        plan.source.audio_encoder = tools::probe_pcm_encoder(target.path);
    const bool cut_needs_duration = needs_duration(settings, name.extension);
    const bool cut_knows_end = plan.duration.has_value() || cut_needs_duration;
    // A plan shown tells the duration, whether the cut needs it or not.
    if ((cut_needs_duration || use == PlanUse::Show) && !plan.duration) {
        plan.duration = tools::probe_duration_seconds(target.path);
        if (job.reporter)
            job.reporter->duration(*plan.duration);
    }
    plan.window = compute_trim_window(plan.duration, settings.head, settings.tail);
    plan_chapters(plan, out_dir, naming.stem);
    if (is_shortened_stem(name.base, naming.stem) || plan.chapters.titles_cut)
        log(job, shortened_names_line(printable(name.file_name), naming.stem));
    const SplitMethod method = settings.split.method;
    if (settings.split.snap.on && !cuts_at_marks(method)) {
        try {
            plan.moves = snap_plan_to_file(plan.chapters.plan, target.path, printable(name.file_name), plan.window,
                                           plan.duration, settings.split.snap, job.reporter);
        } catch (const EndedByStop &) {
            plan.stopped = true;
            return plan;
        }
    }
    plan.by_cuts = fast_cuts_piece_by_piece(settings, name.extension);
    // Where the window's length is known, the plan leaves a short last
    // piece out as every mode does; else the muxer's list tells of it.
    const bool muxer_decides_last = plan.fast && plan.chapters.plan.form == SplitPlan::Form::FixedInterval
        && !plan.by_cuts && !plan.window.length;
    QString only_piece_left_out;
    plan.shortest_last = leave_out_short_last_piece(plan.chapters.plan, plan.window, muxer_decides_last, target.path,
                                                    name, mode == CuttingMode::Precise, job, only_piece_left_out);
    if (!only_piece_left_out.isEmpty()) {
        plan.skipped = only_piece_left_out;
        plan.skip_logged = true;
        return plan;
    }
    if (const std::optional<QString> nothing =
            nothing_to_cut_line(plan.chapters.plan, plan.fast, plan.window.is_empty(), name)) {
        plan.skipped = *nothing;
        return plan;
    }
    plan.extension = name.extension;
    if (mode == CuttingMode::Precise) {
        plan.has_video = known.has_video ? *known.has_video : tools::probe_has_video(target.path);
        plan.extension = precise_extension(plan.has_video);
    }
    plan_pieces(plan, naming, use, cut_knows_end);
    return plan;
}

FilePlan shown_plan(const TargetPlan &plan)
{
    FilePlan shown;
    shown.source = plan.target.path;
    shown.duration = plan.duration;
    shown.method = plan.settings.split.method;
    shown.mode = plan.settings.mode;
    shown.window = plan.window;
    shown.moves = plan.moves;
    shown.skipped = plan.skipped;
    if (!plan.skipped.isEmpty())
        return shown;
    shown.pieces = plan.pieces;
    shown.names = plan.names;
    if (cuts_at_marks(plan.settings.split.method)) {
        for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
            const std::optional<std::size_t> chapter =
                chapter_of(plan.chapters, plan.window, plan.pieces, i, plan.fast);
            if (chapter)
                shown.titles.push_back(plan.chapters.titles[*chapter]);
        }
    }
    shown.keyframe_starts = plan.keyframe_starts;
    shown.tags = plan.tags;
    return shown;
}

} // namespace mirdavel::split::steps
