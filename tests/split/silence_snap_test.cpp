/*
 * Checks the way from ffmpeg's silence findings to moved cuts. snap_to_silences moves bare points,
 * snap_plan applies such moves to a finished plan in place, and the last test covers the scan's
 * command line and the parsing of its log. Plans are built first and snapped afterwards, so the
 * planned cuts, random ones included, do not depend on snapping being on.
 */
#include "support/printers.h"
#include "common/number_text.h"
#include "split/silence_snap.h"
#include "split/split_plan.h"
#include "tools/silences.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;
using tools::Silence;

namespace {

// Keeps the three fields consistent: the length is derived from the two ends, which are both known
// here.
TrimWindow window_of(double start, double end)
{
    return {start, end, end - start};
}

// One table row; `expected` and `moved` run parallel to `planned`, with one entry for each point
// whether it moved or not.
struct SnapCase {
    const char *what;
    std::vector<double> planned;
    std::vector<Silence> silences;
    TrimWindow window;
    std::vector<double> expected;
    std::vector<char> moved;
};

TEST(SnapToSilences, MovesEachBoundaryToTheNearestSilenceThatFits)
{
    // Radius 5 s, pieces at least 0.4 s.
    const SnapCase cases[] = {
        {"to the middle", {10}, {{8, 9}}, window_of(0, 100), {8.5}, {1}},
        {"nothing in reach stays", {10}, {{16, 17}, {2, 4.9}}, window_of(0, 100), {10}, {0}},
        {"the nearer of two", {10}, {{7, 8}, {11, 11.5}}, window_of(0, 100), {11.25}, {1}},
        {"a long silence: as near its middle as the radius allows", {10}, {{2, 30}}, window_of(0, 100), {15}, {1}},
        {"already at the middle", {10}, {{9.8, 10.2}}, window_of(0, 100), {10}, {0}},
        {"never two in one point", {10, 10.3}, {{9.8, 10.2}}, window_of(0, 100), {10, 10.3}, {0, 0}},
        {"order kept: not past the next planned point", {10, 12}, {{13, 14}}, window_of(0, 100), {10, 13.5}, {0, 1}},
        {"the next nearest when the nearest leaves too short a piece", {10, 10.5}, {{8, 9}, {10.2, 10.6}},
         window_of(0, 100), {8.5, 10.4}, {1, 1}},
        {"not before the window's start", {6}, {{4, 5.2}}, window_of(5, 100), {6}, {0}},
        {"not past the window's end", {19.8}, {{19.7, 20.5}}, window_of(0, 20), {19.8}, {0}},
        {"no first piece shorter than the minimum", {5.2}, {{5.0, 5.6}}, window_of(5, 100), {5.2}, {0}},
        {"a first piece of the minimum or more", {5.2}, {{5.2, 5.8}}, window_of(5, 100), {5.5}, {1}},
    };
    for (const SnapCase &c : cases) {
        // The planned points, the silences and the window are all in source time, so a window
        // starting at 5 does not shift the expected values.
        const SnappedBoundaries got = snap_to_silences(c.planned, c.silences, c.window, 5.0, 0.4);
        EXPECT_EQ(got.boundaries, c.expected) << c.what;
        EXPECT_EQ(got.moved, c.moved) << c.what;
    }
}

TEST(SnapToSilences, PlansOfEveryFormFollowTheirMovedPoints)
{
    const TrimWindow window = window_of(2, 37);
    const std::vector<Silence> silences = {{10.5, 11.5}, {21, 21.6}};
    SnapSettings snap;
    snap.radius = 2;

    // Fast mode, fixed seconds: the muxer's interval becomes a list of
    // points from the window's start.
    SplitSettings fixed;
    fixed.method = SplitMethod::FixedSeconds;
    fixed.seconds = 10;
    SplitPlan fast = build_split_plan(true, fixed, window);
    // The form has to be the interval here, or the change of form checked below would prove
    // nothing.
    ASSERT_EQ(fast.form, SplitPlan::Form::FixedInterval);
    const PlanSnap fast_moves = snap_plan(fast, window, silences, snap);
    EXPECT_EQ(fast.form, SplitPlan::Form::Boundaries);
    // Boundaries count from the window's start at 2: the planned cuts 12, 22 and 32 in source time
    // become 11, 21.3 and 32, and then 9, 19.3 and 30.
    EXPECT_EQ(fast.boundaries, (std::vector<double>{9, 19.3, 30}));
    // Counts the cuts examined, including 32, which had no silence in reach; `moves` lists just
    // the two that changed.
    EXPECT_EQ(fast_moves.points, 3u);
    ASSERT_EQ(fast_moves.moves.size(), 2u);
    // Moves are given in source time, unlike the boundaries: 21.3 here is 19.3 there.
    EXPECT_EQ(fast_moves.moves[1].from, 22);
    EXPECT_EQ(fast_moves.moves[1].to, 21.3);
    // Flags belong to pieces, not cuts: four pieces, of which the second and third begin at a
    // moved cut.
    EXPECT_EQ(fast.snapped, (std::vector<char>{0, 1, 1, 0}));

    // Normal mode without the short rest: the last piece's end is a cut too.
    fixed.keep_last = false;
    // The window of 35 s holds three whole pieces up to 32; the rest from 32 to 37 is dropped.
    SplitPlan segments = build_split_plan(false, fixed, window);
    const PlanSnap segment_moves = snap_plan(segments, window, {{10.5, 11.5}, {31, 31.4}}, snap);
    EXPECT_EQ(segment_moves.points, 3u);
    // The second piece takes over the moved end of the first, so the pieces stay without gap or
    // overlap. The last end moves from 32 to 31.2, the middle of its silence.
    EXPECT_EQ(segments.segments,
              (std::vector<Segment>{{2, 11}, {11, 22}, {22, 31.2}}));
    // The moved end at 31.2 sets no flag, because no piece begins there.
    EXPECT_EQ(segments.snapped, (std::vector<char>{0, 1, 0}));

    // Nothing moved: the plan stays as it was, `snapped` empty.
    SplitPlan untouched = build_split_plan(false, fixed, window);
    // snap_plan changes the plan it is given, so a copy is needed to compare with.
    const SplitPlan before = untouched;
    EXPECT_TRUE(snap_plan(untouched, window, {{50, 51}}, snap).moves.empty());
    EXPECT_EQ(untouched.segments, before.segments);
    EXPECT_TRUE(untouched.snapped.empty());
}

TEST(SnapToSilences, RandomLengthsAreDrawnAsBeforeAndOnlyBoundariesMove)
{
    const TrimWindow window = window_of(0, 300);
    SplitSettings random;
    random.method = SplitMethod::RandomSeconds;
    random.min_seconds = 20;
    random.max_seconds = 40;
    SplitSettings snapping = random;
    snapping.snap.on = true;
    snapping.snap.radius = 3;
    for (const bool fast : {true, false}) {
        const SplitPlan seeded = build_split_plan(fast, random, window);
        SplitPlan plan = build_split_plan(fast, snapping, window);
        // Turning snapping on must not alter the draws: the plan is still the seeded one until
        // snap_plan is called.
        EXPECT_EQ(plan.boundaries, seeded.boundaries);
        EXPECT_EQ(plan.segments, seeded.segments);

        // A silence beside every other planned cut.
        std::vector<double> cuts = seeded.boundaries;
        // Fast plans hold their cuts as boundaries, the others as segment ends; one list serves
        // both. As the window starts at 0, boundaries equal source times.
        for (const Segment &s : seeded.segments)
            cuts.push_back(s.end);
        std::vector<Silence> silences;
        // The silence's middle lies 1.5 s after its cut, within the radius of 3. Cuts are at least
        // 20 s apart, so the cuts in between have no silence in reach.
        for (std::size_t i = 0; i < cuts.size(); i += 2)
            silences.push_back({cuts[i] + 1.0, cuts[i] + 2.0});
        snap_plan(plan, window, silences, snapping.snap);
        const std::size_t count = fast ? plan.boundaries.size() : plan.segments.size();
        ASSERT_EQ(count, fast ? seeded.boundaries.size() : seeded.segments.size());
        for (std::size_t i = 0; i < count; ++i) {
            const double was = fast ? seeded.boundaries[i] : seeded.segments[i].end;
            const double now = fast ? plan.boundaries[i] : plan.segments[i].end;
            // The end of the last segment is left out, as it may be the window's end rather than a
            // cut.
            if (fast || i + 1 < count) {
                // A moved cut is rounded to the microsecond, so the expected value is rounded the
                // same way.
                EXPECT_DOUBLE_EQ(now, i % 2 == 0 ? round6(was + 1.5) : was) << "cut " << i;
            }
        }
    }
}

TEST(SilenceLog, ReadsTheFindingsOfSilencedetect)
{
    // The traps in this log: a file name that contains the marker text, a start of 9 printed
    // behind a status line, lines with and without a level tag, and a last silence that never
    // ends.
    const QString log = QStringLiteral(
        "Input #0, mp3, from '/tmp/silence_start: 1.mp3':\n"
        "[silencedetect @ 0x55fa701ee840] silence_start: -0.00200\n"
        "[silencedetect @ 0x55fa701ee840] silence_end: 1.5 | silence_duration: 1.502\n"
        "size=N/A time=00:00:00.00 bitrate=N/A speed=1.07e+03x    [silencedetect @ 0x1] silence_start: 9\n"
        "[silencedetect @ 0x55fa701ee840] [info] silence_start: 2.99995\n"
        "[silencedetect @ 0x55fa701ee840] [info] silence_end: 5.00007 | silence_duration: 2.00011\n"
        "[silencedetect @ 0x55fa701ee840] silence_start: 7.25\n");
    // Without a duration the silence open at 7.25 is dropped. The slightly negative start is kept
    // as it was read.
    EXPECT_EQ(tools::parse_silence_log(log),
              (std::vector<Silence>{{-0.002, 1.5}, {2.99995, 5.00007}}));
    // With a duration of 8.0 the open silence is closed at the end of the file.
    EXPECT_EQ(tools::parse_silence_log(log, 8.0),
              (std::vector<Silence>{{-0.002, 1.5}, {2.99995, 5.00007}, {7.25, 8.0}}));
    // silencedetect reports at log level info, so a quieter level would hide the findings.
    // Picture, subtitles and data are switched off and the null output writes no file; the path
    // with a space stays a single argument.
    EXPECT_EQ(tools::silence_scan_command(QStringLiteral("ffmpeg"), QStringLiteral("/a b.mkv"), {-40, 0.5}),
              (QStringList{QStringLiteral("ffmpeg"), QStringLiteral("-hide_banner"), QStringLiteral("-nostdin"),
                           QStringLiteral("-nostats"), QStringLiteral("-progress"), QStringLiteral("pipe:1"),
                           QStringLiteral("-loglevel"), QStringLiteral("info"),
                           QStringLiteral("-i"), QStringLiteral("/a b.mkv"), QStringLiteral("-vn"),
                           QStringLiteral("-sn"), QStringLiteral("-dn"), QStringLiteral("-af"),
                           QStringLiteral("silencedetect=noise=-40.0dB:duration=0.5"), QStringLiteral("-f"),
                           QStringLiteral("null"), QStringLiteral("-")}));
}

} // namespace
