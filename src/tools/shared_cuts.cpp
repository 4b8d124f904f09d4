#include "tools/tool_runs.h"

#include "common/error.h"
#include "platform/paths.h"
#include "tools/run_inputs.h"
#include "tools/runner.h"
#include "tools/shared_fallback.h"
#include "tools/whole_pieces.h"

#include <algorithm>
#include <exception>

// Runs that carry several cuts: of one source (copies, or re-encodings of
// sound), or of several sources (the trim batch's copies); each piece is
// kept from the shared run only when it shows its content, else cut again
// in a run of its own.
namespace mirdavel::tools {

using platform::absolute_media_path;
using platform::parent_folder;

namespace {

// The cuts of one source in one run made by `shared` (from the cuts with
// absolute names); each piece is kept only with the content its share
// calls for, else every cut is made again by `alone`, one run each. A
// run of one cut is that cut's own: it hands `clock` on to it, as a piece
// as long as the file moves its progress only so.
void run_shared_cuts(const Runner &runner, const std::vector<CutSpan> &cuts, const StopToken &stop,
                     const std::function<void(std::size_t)> &written,
                     const std::function<QStringList(const std::vector<CutSpan> &)> &shared,
                     const std::function<void(const CutSpan &, const MediaClock &)> &alone,
                     const MediaClock &clock,
                     Reporter *reporter)
{
    if (cuts.size() == 1) {
        alone(cuts.front(), clock);
        written(0);
        return;
    }
    std::vector<CutSpan> absolute = cuts;
    QStringList destinations;
    QStringList folders;
    for (CutSpan &cut : absolute) {
        cut.dst = absolute_media_path(cut.dst);
        destinations << cut.dst;
        if (!folders.contains(parent_folder(cut.dst)))
            folders << parent_folder(cut.dst);
    }
    for (const QString &folder : folders)
        runner.make_dirs(folder);
    std::optional<FinishedRun> run;
    std::exception_ptr failure;
    try {
        run.emplace(runner.run_ffmpeg(shared(absolute), RunOutputs::several(destinations), clock));
    } catch (const EndedByStop &) {
        throw;
    } catch (const ToolFailure &) {
        // Which piece failed, and why, only its own run tells.
        failure = std::current_exception();
    }
    if (run && !run->report().known) {
        for (std::size_t k = 0; k < cuts.size(); ++k)
            written(k);
        return;
    }
    if (run && every_piece_has_content(run->report(), absolute)) {
        run->commit([&written](std::size_t piece) { written(piece); });
        return;
    }
    run.reset();
    // A stop at once starts no run: the run's own failure is the file's.
    if (failure && stop.stopped_at_once())
        std::rethrow_exception(failure);
    // A piece a stop leaves uncut stays so: the file is stopped.
    run_each_alone(cuts.size(), failure, stop, reporter,
                   [&](std::size_t k) {
                       alone(cuts[k], {});
                       written(k);
                   },
                   [](std::size_t) {});
}

} // namespace

void run_ffmpeg_cuts(const Runner &runner, const CopySource &src, const std::vector<CutSpan> &cuts,
                     const StopToken &stop, const std::function<void(std::size_t)> &written,
                     const MediaClock &clock, Reporter *reporter)
{
    const QString ffmpeg = cuts.size() > 1 ? find_ffmpeg() : QString();
    run_shared_cuts(
        runner, cuts, stop, written,
        [&](const std::vector<CutSpan> &absolute) {
            return shared_cut_command(ffmpeg, absolute_source(src), absolute);
        },
        [&](const CutSpan &cut, const MediaClock &own) {
            run_ffmpeg_cut(runner, src, cut.dst, cut.ss, cut.to, own, cut.tags, cut.followed);
        },
        clock, reporter);
}

void run_ffmpeg_precise_audio_cuts(const Runner &runner, const QString &src, const std::vector<CutSpan> &cuts,
                                   const EncoderSettings &settings, const StopToken &stop,
                                   const std::function<void(std::size_t)> &written, const MediaClock &clock,
                                   Reporter *reporter)
{
    const QString ffmpeg = cuts.size() > 1 ? find_ffmpeg() : QString();
    run_shared_cuts(
        runner, cuts, stop, written,
        [&](const std::vector<CutSpan> &absolute) {
            return shared_cut_precise_audio_command(ffmpeg, absolute_media_path(src), absolute, settings);
        },
        [&](const CutSpan &cut, const MediaClock &own) {
            run_ffmpeg_cut_precise(runner, src, cut.dst, cut.ss, cut.to, false, settings, own, cut.tags, cut.followed);
        },
        clock, reporter);
}

void run_ffmpeg_lossless_pieces(const Runner &runner, const CopySource &src, const std::vector<CutSpan> &cuts,
                                const QString &codec, const StopToken &stop,
                                const std::function<void(std::size_t)> &written, const MediaClock &clock,
                                Reporter *reporter)
{
    const QString ffmpeg = cuts.size() > 1 ? find_ffmpeg() : QString();
    run_shared_cuts(
        runner, cuts, stop, written,
        [&](const std::vector<CutSpan> &absolute) {
            return lossless_pieces_command(ffmpeg, absolute_source(src), absolute, codec);
        },
        [&](const CutSpan &cut, const MediaClock &own) {
            run_ffmpeg_cut(runner, src, cut.dst, cut.ss, cut.to, own, cut.tags, cut.followed);
        },
        clock, reporter);
}

std::vector<std::exception_ptr> run_ffmpeg_sourced_cuts(const Runner &runner, const std::vector<SourcedCut> &cuts,
                                                        const std::function<void(std::size_t)> &written,
                                                        const StopToken &stop, Reporter *reporter)
{
    std::vector<std::exception_ptr> failures(cuts.size());
    const auto each_alone = [&](std::size_t k) {
        // After a stop at once no tool starts: the piece ends as stopped.
        try {
            run_ffmpeg_cut(runner, cuts[k].src, cuts[k].cut.dst, cuts[k].cut.ss, cuts[k].cut.to, {},
                           cuts[k].cut.tags, cuts[k].cut.followed);
            written(k);
        } catch (...) {
            failures[k] = std::current_exception();
        }
    };
    if (cuts.size() < 2) {
        for (std::size_t k = 0; k < cuts.size(); ++k)
            each_alone(k);
        return failures;
    }
    const QString ffmpeg = find_ffmpeg();
    std::vector<SourceCut> absolute;
    QStringList destinations;
    for (const SourcedCut &each : cuts) {
        absolute.push_back({absolute_source(each.src), each.cut});
        absolute.back().cut.dst = absolute_media_path(each.cut.dst);
        destinations << absolute.back().cut.dst;
    }
    std::optional<FinishedRun> run;
    std::exception_ptr failure;
    try {
        for (const SourceCut &each : absolute)
            runner.make_dirs(parent_folder(each.cut.dst));
        run.emplace(runner.run_ffmpeg(shared_cut_command(ffmpeg, absolute), RunOutputs::several(destinations)));
    } catch (const EndedByStop &) {
        std::fill(failures.begin(), failures.end(), std::current_exception());
        return failures;
    } catch (const Error &) {
        // Which piece failed, and why, only its own run tells.
        failure = std::current_exception();
    }
    if (run && (!run->report().known || every_sourced_piece_has_content(run->report(), cuts))) {
        try {
            run->commit([&written](std::size_t piece) { written(piece); });
            return failures;
        } catch (const Error &) {
            // The pieces not renamed are removed with the run; each is cut
            // again below, and a piece already in place is cut again the same.
        }
    }
    run.reset();
    run_each_alone(cuts.size(), failure, stop, reporter, each_alone, [&](std::size_t k) {
        failures[k] = std::make_exception_ptr(EndedByStop(QString()));
    });
    return failures;
}

} // namespace mirdavel::tools
