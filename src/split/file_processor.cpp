#include "split/file_processor.h"

#include "split/file_steps.h"
#include "split/target_plan.h"

#include "common/error.h"
#include "common/number_text.h"
#include "common/printable.h"
#include "platform/paths.h"
#include "sources/source_files.h"
#include "split/chapter_plan.h"
#include "split/cue_source.h"
#include "split/file_plan.h"
#include "split/piece_report.h"
#include "split/set_record.h"
#include "split/silence_snap.h"
#include "split/size_limit.h"
#include "split/source_names.h"
#include "split/split_plan.h"
#include "tools/batched_split.h"
#include "tools/chapters.h"
#include "tools/command_lines.h"
#include "tools/dry_runner.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace mirdavel::split {

namespace {

// QT_TRANSLATE_NOOP marks the text for the translation tools and leaves it untranslated;
// process_file translates it when it logs it. The "Split" context must be the same in both places
// or the lookup finds nothing.
const char VIDEO_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[提示] 当前文件为视频：极速模式通常按关键帧切分，切点可能与设定秒数存在偏差；"
    "若遇到偏差，请关闭极速模式改用普通模式，或启用精确模式（重编码）。");
const char PRECISE_NOTICE[] = QT_TRANSLATE_NOOP("Split",
    "[精确模式] 已启用重编码切割：切点更准确但速度更慢；输出将为 mp4（视频）/m4a（音频）。");

QString mode_name(CuttingMode mode)
{
    switch (mode) {
    case CuttingMode::Fast:
        return QStringLiteral("fast");
    case CuttingMode::Precise:
        return QStringLiteral("precise");
    case CuttingMode::Normal:
        break;
    }
    return QStringLiteral("normal");
}

} // namespace

using platform::native_join;
using Status = FileOutcome::Status;

namespace steps {

void log(const FileJob &job, const QString &text)
{
    report_log(job.reporter, text);
}

void count_step(const FileJob &job)
{
    if (job.reporter)
        job.reporter->step();
}

// Apart from the status the outcome keeps its defaults, without an output folder; cut_target fills
// that in after the run.
FileOutcome skipped(const FileJob &job, const QString &line)
{
    log(job, line);
    FileOutcome outcome;
    outcome.status = Status::Skipped;
    return outcome;
}

} // namespace steps

using namespace steps;

namespace {

// The log line that says which sheet a source is cut at, and how it was read.
QString cue_sheet_line(const SourceName &name, const CueSource &cue)
{
    // Counts the tracks that will be cut, not those of the whole sheet: for a media file given as
    // the source, these are the tracks of its one FILE.
    std::size_t tracks = 0;
    for (const CueAudio &audio : cue.audio)
        tracks += audio.tracks.size();
    return QCoreApplication::translate("Split", "[CUE] %1：使用 %2（编码 %3），%4 条音轨")
        .arg(printable(name.file_name), printable(QFileInfo(cue.sheet_path).fileName()), cue.encoding)
        .arg(tracks);
}

// A cue sheet's audio files make one plan: their pieces follow each other,
// each timed in its own file.
void add_plan(FilePlan &all, FilePlan &&one)
{
    // An empty source marks a plan that nothing was added to yet. The first target's source,
    // duration and window stay those of the whole plan; later targets add to the lists alone.
    if (all.source.isEmpty()) {
        all = std::move(one);
        return;
    }
    if (!one.skipped.isEmpty())
        return;
    // Reached when this target has pieces, so a skip line left by an earlier target no longer
    // holds for the sheet. The line survives if every target was skipped.
    all.skipped.clear();
    const auto append = [](auto &to, const auto &from) { to.insert(to.end(), from.begin(), from.end()); };
    append(all.pieces, one.pieces);
    append(all.moves, one.moves);
    append(all.titles, one.titles);
    all.names += one.names;
    if (one.keyframe_starts) {
        if (!all.keyframe_starts)
            all.keyframe_starts.emplace();
        append(*all.keyframe_starts, *one.keyframe_starts);
    }
}

// The largest of the pieces a cut wrote: its name and size.
struct LargestPiece {
    QString name;
    qint64 bytes = -1;
};

LargestPiece largest_piece(const QString &out_dir, const QStringList &written)
{
    LargestPiece largest;
    for (const QString &piece : written) {
        const qint64 bytes = QFileInfo(native_join(out_dir, piece)).size();
        if (bytes > largest.bytes)
            largest = {piece, bytes};
    }
    return largest;
}

// Pieces under a size: equal parts, as many as the source's mean rate (its
// size over its duration) asks for under the limit.
struct SizeCut {
    CutTarget measured;
    FileSettings pass;
};

SizeCut first_size_cut(const CutTarget &target, const FileSettings &settings, const FileJob &job)
{
    SizeCut cut{target, settings};
    if (!cut.measured.known.duration || !(*cut.measured.known.duration > 0.0)) {
        cut.measured.known.duration = tools::probe_duration_seconds(target.path);
        if (job.reporter)
            job.reporter->duration(*cut.measured.known.duration);
    }
    const double duration = *cut.measured.known.duration;
    const TrimWindow window = compute_trim_window(duration, settings.head, settings.tail);
    cut.pass.split.method = SplitMethod::EqualParts;
    cut.pass.split.parts = {pieces_for_size(window.length.value_or(0.0), duration, QFileInfo(target.path).size(),
                                            settings.split.max_size),
                            {}};
    return cut;
}

void log_size_round(const SizeCut &cut, std::int64_t limit, int round, bool weighed, const FileJob &job)
{
    QString line = QCoreApplication::translate("Split", "[按大小] %1：上限 %2，第 %3 轮切成 %4 份")
                       .arg(printable(cut.measured.name.file_name), byte_size_text(limit))
                       .arg(round)
                       .arg(cut.pass.split.parts.value);
    if (!weighed)
        line += QCoreApplication::translate("Split", "（按码率估算；试运行不写出文件，无法检查片段大小）");
    log(job, line);
}

// What was written is then weighed, and while a piece is over the limit
// the file is cut again into more pieces, at the rate of that piece: in
// fast mode its boundaries move with the new count, in the others every
// piece is cut anew, so they stay equal in length. The earlier cut's
// pieces are removed before the next: this run wrote them, and they are
// too large. A cut that cannot make its largest piece smaller has met a
// run of frames (a keyframe interval, in a copy) that no cut divides.
CutResult cut_under_size(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                         const QString &out_dir, const FileJob &job)
{
    const std::int64_t limit = settings.split.max_size;
    SizeCut cut = first_size_cut(target, settings, job);
    const QString file = printable(target.name.file_name);
    const bool weighed = !job.runner->dry();
    QStringList earlier;
    std::optional<qint64> earlier_largest;
    for (int round = 1;; ++round) {
        log_size_round(cut, limit, round, weighed, job);
        // The earlier cut's pieces go first: a cut that then fails or
        // stops leaves only its own pieces, never two numberings mixed.
        for (const QString &name : std::as_const(earlier))
            job.outputs->at(out_dir).remove(name);
        CutResult result =
            carry_out(plan_target(cut.measured, cut.pass, naming, out_dir, job, PlanUse::Cut), naming, out_dir, job);
        if (!weighed)
            return result;
        earlier = result.outcome.written;
        if (result.outcome.status != Status::Done)
            return result;
        const LargestPiece largest = largest_piece(out_dir, result.outcome.written);
        if (largest.bytes <= limit)
            return result;
        const qint64 written = result.outcome.pieces;
        if (earlier_largest && largest.bytes >= *earlier_largest) {
            throw PartialFailure(
                QCoreApplication::translate("Split", "片段“%1”有 %2，超过大小上限 %3，且无法再切小：一段不可分开的帧"
                                                     "（复制时为一个关键帧间隔）就超过了上限。请调大上限，或改用精确模式")
                    .arg(printable(largest.name), byte_size_text(largest.bytes), byte_size_text(limit)),
                written);
        }
        if (round == MAX_SIZE_PASSES) {
            throw PartialFailure(QCoreApplication::translate("Split", "切分 %1 轮后片段“%2”仍有 %3，超过大小上限 %4")
                                     .arg(round)
                                     .arg(printable(largest.name), byte_size_text(largest.bytes),
                                          byte_size_text(limit)),
                                 written);
        }
        log(job, QCoreApplication::translate("Split", "[按大小] %1：片段“%2”有 %3，超过上限，重新切分")
                     .arg(file, printable(largest.name), byte_size_text(largest.bytes)));
        earlier_largest = largest.bytes;
        cut.pass.split.parts.value = next_piece_count(cut.pass.split.parts.value, largest.bytes, limit);
    }
}

// A target planned, and then cut by that plan.
CutResult cut_target(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                     const QString &out_dir, const FileJob &job)
{
    if (settings.split.method == SplitMethod::MaxSize)
        return cut_under_size(target, settings, naming, out_dir, job);
    return carry_out(plan_target(target, settings, naming, out_dir, job, PlanUse::Cut), naming, out_dir, job);
}

// A target's plan as it is shown; pieces under a size show their first cut.
FilePlan shown_target_plan(const CutTarget &target, const FileSettings &settings, const PieceNaming &naming,
                           const QString &out_dir, const FileJob &job)
{
    if (settings.split.method != SplitMethod::MaxSize)
        return shown_plan(plan_target(target, settings, naming, out_dir, job, PlanUse::Show));
    const SizeCut cut = first_size_cut(target, settings, job);
    log_size_round(cut, settings.split.max_size, 1, false, job);
    FilePlan shown = shown_plan(plan_target(cut.measured, cut.pass, naming, out_dir, job, PlanUse::Show));
    shown.method = SplitMethod::MaxSize;
    return shown;
}

// The pieces of several audio files of one sheet, as one set: a stop or a
// failure ends the sheet, keeping what was written.
void add_cut(CutResult &all, CutResult &&one)
{
    FileOutcome &outcome = all.outcome;
    outcome.pieces += one.outcome.pieces;
    outcome.planned += one.outcome.planned;
    outcome.written += one.outcome.written;
    // A skipped target has no extension and must not wipe the one set by an earlier target.
    if (!one.outcome.extension.isEmpty())
        outcome.extension = one.outcome.extension;
    // The joined status starts as Skipped, and the first target that is not skipped replaces it.
    // Done followed by Skipped stays Done, and a stop overrides either.
    if (one.outcome.status == Status::Stopped || outcome.status == Status::Skipped)
        outcome.status = one.outcome.status;
    all.planned.insert(all.planned.end(), one.planned.begin(), one.planned.end());
    all.snapped.insert(all.snapped.end(), one.snapped.begin(), one.snapped.end());
    all.muxed.insert(all.muxed.end(), one.muxed.begin(), one.muxed.end());
}

// A file up to its plan: its settings, the media it cuts, its folder and
// the set its pieces make.
struct FileAtHand {
    FileSettings settings;
    std::optional<CueSource> cue; // the targets point into it
    std::vector<CutTarget> targets;
    QString out_dir;
    std::unique_ptr<SourceSet> set;
    PieceNaming naming;
};

std::unique_ptr<FileAtHand> open_file(const QString &file_path, const ListedSource &listed, const FileJob &job,
                                      const QString &stem_override)
{
    auto file = std::make_unique<FileAtHand>();
    const SourceName name = source_name(file_path);
    const QString wanted_stem = stem_override.isEmpty() ? fitted_stem(name.base, name.extension) : stem_override;
    file->settings = job.read_settings();
    const FileSettings &settings = file->settings;
    const CuttingMode mode = settings.mode;

    // A file replaced or changed since the lister probed it would be cut by
    // a length it no longer has.
    const bool unchanged = !listed.stamp || *listed.stamp == file_stamp(file_path);
    const ListedSource known = unchanged ? listed : ListedSource();

    std::vector<CutTarget> &targets = file->targets;
    if (settings.split.method == SplitMethod::Cue) {
        file->cue = resolve_cue_source(file_path);
        const CueSource &cue = *file->cue;
        log(job, cue_sheet_line(name, cue));
        for (const QString &note : cue.notes)
            log(job, note);
        std::int64_t tracks = 0;
        for (const CueAudio &audio : cue.audio)
            tracks += static_cast<std::int64_t>(audio.tracks.size());
        for (const CueAudio &audio : cue.audio) {
            const bool itself = audio.path == sources::normalized_path(file_path);
            SourceName cut_name = name;
            cut_name.extension = source_name(audio.path).extension;
            targets.push_back({audio.path, cut_name, itself ? known : ListedSource(), &audio.tracks, &cue.sheet,
                               tracks});
            // Every file of the sheet is held against its tracks before
            // any is cut.
            ListedSource &audio_known = targets.back().known;
            if (!audio_known.duration || !(*audio_known.duration > 0.0)) {
                audio_known.duration = tools::probe_duration_seconds(audio.path);
                if (job.reporter)
                    job.reporter->duration(*audio_known.duration);
            }
            check_tracks_fit(audio, *audio_known.duration);
        }
    } else {
        if (sources::is_cue_sheet_path(file_path))
            throw Error(QCoreApplication::translate("Split", "CUE 文件只能按CUE分轨处理"));
        targets.push_back({file_path, name, known, nullptr});
    }

    const bool video = is_video(targets.front().known, targets.front().name.extension);
    if (mode == CuttingMode::Fast && video)
        log(job, QCoreApplication::translate("Split", VIDEO_NOTICE));
    if (mode == CuttingMode::Precise)
        log(job, QCoreApplication::translate("Split", PRECISE_NOTICE));

    // The folder exists even when the file fails later.
    file->out_dir = split_output_folder(settings.out_folder, file_path);
    check_path_room(file->out_dir, wanted_stem, targets.front().name.extension);
    job.outputs->at(file->out_dir).make();
    file->set = std::make_unique<SourceSet>(file->out_dir, wanted_stem, file_path, SetKind::Pieces, mode_name(mode),
                                            job, settings.name_pattern);
    file->naming = {settings.name_pattern, file->set->stem(), file->set->twin_mark(), file->set.get()};
    return file;
}

} // namespace

FileOutcome process_single_file(const QString &file_path, const ListedSource &listed,
                                const FileJob &job, const QString &stem_override)
{
    const std::unique_ptr<FileAtHand> file = open_file(file_path, listed, job, stem_override);
    const std::vector<CutTarget> &targets = file->targets;
    CutResult all;
    all.outcome.out_dir = file->out_dir;
    all.outcome.status = targets.size() > 1 ? Status::Skipped : Status::Done;
    for (const CutTarget &target : targets) {
        try {
            CutResult one = cut_target(target, file->settings, file->naming, file->out_dir, job);
            if (targets.size() == 1)
                all = std::move(one);
            else
                add_cut(all, std::move(one));
        } catch (const std::exception &failure) {
            if (all.outcome.pieces == 0)
                throw;
            throw PartialFailure(error_message(failure), all.outcome.pieces + kept_pieces(failure));
        }
        if (all.outcome.status == Status::Stopped)
            break;
    }
    FileOutcome &outcome = all.outcome;
    outcome.out_dir = file->out_dir;
    const bool report = file->settings.piece_report && outcome.pieces > 0 && !job.runner->dry();
    if (report)
        write_piece_report(file->out_dir, file->naming.stem, all.planned, all.snapped, outcome.written, all.muxed, job);
    file->set->settle(outcome, report);
    return outcome;
}

FilePlan plan_single_file(const QString &file_path, const ListedSource &listed, const FileJob &job,
                          const QString &stem_override)
{
    // Nothing is made, written or run: only probes and the folder's names
    // are read.
    static const tools::DryRunner nothing_written([](const QStringList &) {});
    FileJob planning = job;
    planning.runner = &nothing_written;
    planning.outputs = &outputs::OutputFolders::nothing_written();
    const std::unique_ptr<FileAtHand> file = open_file(file_path, listed, planning, stem_override);
    FilePlan plan;
    for (const CutTarget &target : file->targets)
        add_plan(plan, shown_target_plan(target, file->settings, file->naming, file->out_dir, planning));
    plan.stem = file->naming.stem;
    plan.replaced = file->set->earlier_files();
    if (const std::optional<QString> report = file->set->earlier_report(); report && !file->settings.piece_report)
        plan.replaced << *report;
    return plan;
}

} // namespace mirdavel::split
