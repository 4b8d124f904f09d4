/*
 * Splits a source at a long list of boundaries with several segment runs, each with a boundary
 * list held to a character and a count limit. The boundaries are filtered against the window,
 * sorted and divided into batches, and each batch after the first starts at the last boundary of
 * the one before. Three time scales meet here: source seconds, offsets from the start position,
 * and offsets from a batch's start, which is what the muxer gets. Piece numbers run on from batch
 * to batch.
 */
#include "tools/batched_split.h"

#include "common/number_text.h"
#include "common/reporter.h"
#include "tools/command_lines.h"
#include "tools/probes.h"
#include "tools/tool_runs.h"

#include <QCoreApplication>

#include <algorithm>

namespace mirdavel::tools {

namespace {

// Must format an offset as segment_times_command does, or the count no longer matches the real
// argument. A boundary at 12.5 in a batch from 10 is "2.500000", 8 characters.
qsizetype entry_chars(double t, double batch_start)
{
    return fixed_text(t - batch_start, 6).size();
}

} // namespace

// Greedy: a batch is filled until the next boundary would break a limit. With max_points 2, the
// times 1, 2, 3 give a batch from 0 to 2 holding 1 and 2, and one from 2 to 3 holding 3.
std::vector<Batch> _chunk_times_by_limits(const std::vector<double> &times, int max_chars,
                                          int max_points)
{
    // Keeps the result from ever being empty, so a caller may use back() on it.
    if (times.empty())
        return {Batch{}};

    std::vector<Batch> batches;
    Batch current;
    qsizetype counted = 0;
    for (const double t : times) {
        qsizetype entry = entry_chars(t, current.start) + (current.times.empty() ? 0 : 1);
        const bool full = static_cast<qsizetype>(current.times.size()) >= max_points;
        if (full || counted + entry > max_chars) {
            current.end = current.times.empty() ? current.start : current.times.back();
            const double next_start = current.end;
            batches.push_back(std::move(current));
            current = Batch{next_start, next_start, {}};
            counted = 0;
            // Measured again because the offset now counts from the new start and needs no comma:
            // 1000 takes 12 characters after other entries in a batch from 0, but 9 as the first
            // in a batch from 990.
            entry = entry_chars(t, current.start);
        }
        current.times.push_back(t);
        counted += entry;
    }
    if (!current.times.empty()) {
        current.end = current.times.back();
        batches.push_back(std::move(current));
    }
    return batches;
}

SegmentRuns run_ffmpeg_segment_times_batched(const Runner &runner, const CopySource &src,
                                             const QString &out_pattern, std::vector<double> times,
                                             double ss, std::optional<double> to_time,
                                             int max_chars, int max_points, Reporter *reporter,
                                             StopToken stop, std::int64_t *written,
                                             std::vector<ListedPiece> *listed, const MediaClock &clock)
{
    std::int64_t written_here = 0;
    // Counts straight into the caller's variable when there is one, so the pieces of finished runs
    // stay counted if a later run throws.
    std::int64_t &pieces = written ? *written : written_here;
    pieces = 0;
    const auto single_piece = [&] {
        run_ffmpeg_cut(runner, src, _pattern_to_first_file(out_pattern, 1), ss, to_time, clock);
        pieces = 1;
        return SegmentRuns{1, false};
    };
    if (times.empty())
        return single_piece();

    double window = 0.0;
    if (to_time && *to_time > 0.0) {
        // to_time is a source position but the boundaries are offsets from ss, so the end is
        // shifted: ss 10 and to_time 95 give a window of 85.
        window = std::max(0.0, *to_time - ss);
    } else {
        double duration = 0.0;
        try {
            duration = probe_duration_seconds(src.path);
        } catch (...) {
            // An unknown length leaves no usable boundary: one whole piece.
        }
        window = std::max(0.0, duration - ss);
    }

    // A boundary at 0 or at the window's end would open an empty piece. The negated test also
    // drops NaN, which fails both comparisons and would break the sort.
    std::erase_if(times, [window](double t) { return !(t > 0.0 && t < window - END_TOLERANCE); });
    std::sort(times.begin(), times.end());
    if (times.empty())
        return single_piece();

    std::vector<Batch> batches = _chunk_times_by_limits(times, max_chars, max_points);
    // The chunker ended the last batch at its last boundary; the run must go on to the window's
    // end to write the final piece.
    batches.back().end = window;

    SegmentRuns runs{static_cast<std::int64_t>(times.size()) + 1, false};
    const std::size_t count = batches.size();
    std::int64_t number = 1;
    for (std::size_t i = 0; i < count; ++i) {
        // The first batch starts without asking; a stop seen later keeps the pieces already
        // counted.
        if (i > 0 && stop.stop_requested()) {
            runs.stopped = true;
            return runs;
        }
        const Batch &batch = batches[i];
        const bool last = i + 1 == count;
        std::vector<double> relative;
        relative.reserve(batch.times.size());
        for (const double t : batch.times)
            relative.push_back(round6(t - batch.start));
        const double start = ss + batch.start;
        const double end = ss + batch.end;
        // Each run counts from its own start; the window goes on from there.
        MediaClock batch_clock;
        // A batch that starts at 300 and reports 12 tells the caller's clock 312. The offset is
        // copied, as the batch changes with each turn.
        if (clock)
            batch_clock = [&clock, offset = batch.start](double seconds) { clock(offset + seconds); };

        report_log(reporter,
                   QCoreApplication::translate("Tools", "[分批执行] 批次 %1/%2，区间=%3–%4，边界数=%5，start_number=%6")
                       .arg(i + 1)
                       .arg(count)
                       .arg(fixed_text(batch.start, 3),
                            last ? QStringLiteral("EOF") : fixed_text(batch.end, 3))
                       .arg(relative.size())
                       .arg(number));

        std::int64_t made = 1;
        if (!relative.empty()) {
            // A batch before the last ends at its last boundary, where the
            // muxer opens one more file: the next batch writes that piece.
            const auto whole = static_cast<std::int64_t>(relative.size());
            made = run_ffmpeg_segment_times(runner, src, out_pattern, relative, start, end, number,
                                            last ? std::nullopt : std::optional(whole), listed, batch_clock);
            // Advances by the boundaries, not by the files opened. With times 1, 2, 3 in batches
            // of two and a window of 4, the first run keeps pieces 1 and 2, and the second starts
            // at number 3 and writes 3 and 4.
            number += whole;
        } else {
            run_ffmpeg_cut(runner, src, _pattern_to_first_file(out_pattern, number), start, end, batch_clock);
            number += 1;
        }
        pieces += made;
    }
    return runs;
}

} // namespace mirdavel::tools
