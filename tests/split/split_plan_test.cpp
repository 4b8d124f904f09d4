/*
 * Checks how trim settings and a split method become a plan. compute_trim_window fixes the part of
 * the source to cut, and build_split_plan divides it: fast plans give boundaries counted from the
 * window's start or a plain interval, the others give segments in source time. Most tests go
 * through the plan helper, which feeds in the entries' texts. Later tests cover the limits at
 * which a plan is refused and the shortest last piece worth writing.
 */
#include "support/printers.h"
#include "common/error.h"
#include "jobs/typed_settings.h"
#include "split/split_plan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace mirdavel::split;
using Form = SplitPlan::Form;

namespace {

constexpr SplitMethod EQUAL = SplitMethod::EqualParts;
constexpr SplitMethod FIXED = SplitMethod::FixedSeconds;
constexpr SplitMethod RANDOM = SplitMethod::RandomSeconds;

// Names the method in failure messages, where the enum value would say little.
const char *name_of(SplitMethod method)
{
    return method == EQUAL ? "equal" : method == FIXED ? "fixed" : "random";
}

// The plan of the texts typed into the entries, read as a job reads them.
// The entries' defaults: parts 2, seconds 10, random 5 to 15.
SplitPlan plan(bool fast, SplitMethod method, bool keep_last, const TrimWindow &window,
               const QString &parts = QStringLiteral("2"),
               const QString &seconds = QStringLiteral("10"),
               const QString &min = QStringLiteral("5"), const QString &max = QStringLiteral("15"))
{
    mirdavel::jobs::ParamSnapshot entries;
    entries.split_method = method;
    entries.keep_last = keep_last ? 1 : 0;
    entries.parts_entry = parts;
    entries.seconds_entry = seconds;
    entries.min_seconds_entry = min;
    entries.max_seconds_entry = max;
    // Reading the settings does not reject bad text by itself: with an empty window even "abc"
    // yields a Skip plan, so an unusable entry comes to light only while the plan is built.
    return build_split_plan(fast, mirdavel::jobs::file_settings(entries).split, window);
}

// The end is passed as the duration and the start as the head, with nothing off the tail; mind the
// swapped order of the arguments.
TrimWindow window(double start, double end) { return compute_trim_window(end, start, 0.0); }

// Running sums of the draws 5 + 10u, with u from the seeded generator: u = 0.855615 gives
// 13.556152, and u = 0.492829 adds 9.928289 to reach 23.484441. Any change to the seed, the
// formula or the rounding shows here.
const std::vector<double> RANDOM_60 = {13.556152, 23.484441, 29.909583,
                                       39.582371, 50.09121,  56.5561};

TEST(TrimWindow, FollowsHeadTailAndDuration)
{
    // In the overlap row the tail would end the window at 60 - 30 = 30, before the head at 40; the
    // end is raised to the head so that the length cannot become negative. NaN counts as 0, like
    // the negatives.
    const struct {
        std::optional<double> duration;
        double head, tail;
        double start;
        std::optional<double> end;
    } cases[] = {
        {42.5, 0, 0, 0, 42.5},
        {60, 5, 3, 5, 57},
        {60, 40, 30, 40, 40},        // head and tail overlap: empty window at the head
        {60, -2, -4, 0, 60},          // negatives count as 0
        {std::nullopt, 5, 0, 5, std::nullopt},
        {0.0, 5, 0, 5, std::nullopt}, // no positive duration known
        {60, std::nan(""), std::nan(""), 0, 60},
    };
    for (const auto &c : cases) {
        const TrimWindow w = compute_trim_window(c.duration, c.head, c.tail);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.end, c.end);
        // Length and end are known together or not at all, and the length is then their exact
        // difference.
        EXPECT_EQ(w.length.has_value(), c.end.has_value());
        if (c.end) {
            EXPECT_EQ(*w.length, *c.end - c.start);
        }
    }
    EXPECT_TRUE(compute_trim_window(60, 40, 30).is_empty());
}

TEST(FastPlan, RandomBoundariesOverSixtySeconds)
{
    // Fast plans ignore keep_last: the boundaries are the same either way, and the rest after the
    // last one is not removed.
    for (const bool keep_last : {true, false}) {
        const SplitPlan p = plan(true, RANDOM, keep_last, window(0, 60));
        EXPECT_EQ(p.form, Form::Boundaries);
        EXPECT_EQ(p.boundaries, RANDOM_60);
        EXPECT_EQ(p.min_seconds, 5.0);
        EXPECT_EQ(p.max_seconds, 15.0);
    }
}

TEST(FastPlan, FormsAndBoundaries)
{
    const SplitPlan equal = plan(true, EQUAL, true, window(0, 10), QStringLiteral("3"));
    EXPECT_EQ(equal.form, Form::Boundaries);
    // Three parts need two boundaries, 10/3 and 20/3, rounded to the microsecond.
    EXPECT_EQ(equal.boundaries, (std::vector<double>{3.333333, 6.666667}));
    EXPECT_EQ(equal.parts, 3);

    // Boundaries count from the trim start.
    const SplitPlan trimmed = plan(true, EQUAL, true, compute_trim_window(60, 5, 3));
    // The window runs from 5 to 57, so half of its 52 s is 26; in source time that cut lies at 31.
    EXPECT_EQ(trimmed.boundaries, std::vector<double>{26.0});

    // Zero and negative counts are raised to one part, which needs no boundary.
    const SplitPlan one = plan(true, EQUAL, true, window(0, 10), QStringLiteral("0"));
    EXPECT_TRUE(one.boundaries.empty());
    EXPECT_EQ(plan(true, EQUAL, true, window(0, 10), QStringLiteral("-3")).parts, 1);
    // An empty entry takes the default of 2; blanks alone are an error, as a later test shows.
    EXPECT_EQ(plan(true, EQUAL, true, window(0, 10), QString()).parts, 2);

    // An interval can be planned without a duration, since it names no end.
    const SplitPlan fixed = plan(true, FIXED, true, compute_trim_window(std::nullopt, 0, 0));
    EXPECT_EQ(fixed.form, Form::FixedInterval);
    EXPECT_EQ(fixed.interval, 10.0);

    // A window shorter than the first draw: one piece.
    EXPECT_TRUE(plan(true, RANDOM, true, window(0, 4)).boundaries.empty());
}

TEST(FastPlan, EmptyWindowSkipsBeforeReadingAnyText)
{
    const TrimWindow empty = compute_trim_window(60, 30, 30);
    // "abc" would fail the equal method if it were read, so getting Skip proves that the window is
    // looked at first.
    for (const SplitMethod method : {EQUAL, FIXED, RANDOM})
        EXPECT_EQ(plan(true, method, true, empty, QStringLiteral("abc")).form, Form::Skip);
}

TEST(SegmentPlan, RandomOverSixtySeconds)
{
    // Turns the boundaries into adjoining segments, each starting where the one before ended; the
    // rest after the last boundary is added further down.
    std::vector<Segment> expected;
    double start = 0.0;
    for (double b : RANDOM_60) {
        expected.push_back({start, b});
        start = b;
    }
    // Without keep_last the rest from 56.5561 to 60 is dropped, as the next draw would have passed
    // the end.
    EXPECT_EQ(plan(false, RANDOM, false, window(0, 60)).segments, expected);
    expected.push_back({56.5561, 60.0});
    EXPECT_EQ(plan(false, RANDOM, true, window(0, 60)).segments, expected);

    // The draws do not depend on where the window starts: moved by 2 s, the first cut goes from
    // 13.556152 to 15.556152. Segments are in source time, unlike fast boundaries.
    const std::vector<Segment> shifted = plan(false, RANDOM, true, window(2, 62)).segments;
    ASSERT_EQ(shifted.size(), 7u);
    EXPECT_EQ(shifted[0], (Segment{2.0, 15.556152}));
    EXPECT_EQ(shifted[1], (Segment{15.556152, 25.484441}));
    EXPECT_EQ(shifted[6], (Segment{58.5561, 62.0}));
}

TEST(SegmentPlan, EqualAndFixed)
{
    const struct {
        SplitMethod method;
        bool keep_last;
        TrimWindow window;
        std::vector<Segment> expected;
    } cases[] = {
        {EQUAL, false, window(1.5, 11.5), {{1.5, 4.833333}, {4.833333, 8.166667}, {8.166667, 11.5}}},
        {FIXED, true, window(0, 25), {{0, 10}, {10, 20}, {20, 25}}},
        {FIXED, false, window(0, 25), {{0, 10}, {10, 20}}},
        // Short of a whole piece by less than a microsecond counts as whole.
        {FIXED, false, window(0, 29.9999995), {{0, 10}, {10, 20}, {20, 30}}},
        // A rest below a microsecond is never cut.
        {FIXED, true, window(0, 30.0000005), {{0, 10}, {10, 20}, {20, 30}}},
        // A window shorter than the minimum: kept whole or dropped.
        {RANDOM, true, window(0, 4), {{0, 4}}},
        {RANDOM, false, window(0, 4), {}},
    };
    for (const auto &c : cases) {
        // The three parts matter only to the equal rows; the others use the default interval of 10
        // s and the default draw of 5 to 15 s, which a 4 s window cannot hold.
        const SplitPlan p = plan(false, c.method, c.keep_last, c.window, QStringLiteral("3"));
        // Even a plan without a single piece keeps the Segments form.
        EXPECT_EQ(p.form, Form::Segments);
        EXPECT_EQ(p.segments, c.expected) << name_of(c.method) << " keep_last=" << c.keep_last;
    }
}

TEST(SegmentPlan, EmptyWindowGivesNoSegments)
{
    // The zeros passed below would be refused for a window with content; with nothing to cut they
    // are not looked at.
    const TrimWindow empty = compute_trim_window(60, 30, 30);
    for (const SplitMethod method : {EQUAL, FIXED, RANDOM})
        EXPECT_TRUE(plan(false, method, true, empty, QStringLiteral("2"), QStringLiteral("0"),
                         QStringLiteral("0"), QStringLiteral("0"))
                        .segments.empty());
}

TEST(SplitPlanTexts, MaximumBelowMinimumDrawsTheMinimum)
{
    const SplitPlan p = plan(false, RANDOM, true, window(0, 20), QStringLiteral("2"),
                             QStringLiteral("10"), QStringLiteral("6"), QStringLiteral("2"));
    // With a minimum of 6 and a maximum of 2, the maximum is raised to the minimum and every draw
    // is 6, which leaves a rest of 2 s.
    EXPECT_EQ(p.segments, (std::vector<Segment>{{0, 6}, {6, 12}, {12, 18}, {18, 20}}));
}

TEST(SplitPlanTexts, PartsThatAreNoWholeNumberFailTheFile)
{
    for (const char *text : {"2.5", "abc", "  "}) {
        for (const bool fast : {true, false}) {
            EXPECT_THROW(plan(fast, EQUAL, true, window(0, 10), QString::fromLatin1(text)),
                         mirdavel::Error)
                << text;
        }
    }
}

// Plans that cannot advance or would cut absurdly many pieces are refused
// with a message instead of looping or filling memory.
TEST(SplitPlanGuard, RefusesPlansThatCannotAdvanceOrExplode)
{
    // The numbers behind some rows: 3600 s at 0.001 s would be 3.6 million pieces against a limit
    // of 100000, and 30 s in 1000 parts gives 30 ms each. A range of 0.01 to 0.06 is refused
    // because draws below 50 ms are possible. Near 1e17 neighbouring doubles are 16 apart, so
    // adding 1 gives the same position again and a loop would not end.
    const struct {
        bool fast;
        SplitMethod method;
        TrimWindow window;
        const char *parts, *seconds, *min, *max;
    } refused[] = {
        {false, FIXED, window(0, 60), "2", "0", "5", "15"},
        {false, FIXED, window(0, 60), "2", "nan", "5", "15"},
        {true, FIXED, compute_trim_window(std::nullopt, 0, 0), "2", "0", "5", "15"},
        {false, FIXED, window(0, 3600), "2", "0.001", "5", "15"},
        {true, FIXED, window(0, 3600), "2", "0.001", "5", "15"},
        {false, RANDOM, window(0, 60), "2", "10", "0", "0"},
        {true, RANDOM, window(0, 60), "2", "10", "0", "0"},
        {true, RANDOM, window(0, 60), "2", "10", "inf", "inf"},
        {false, RANDOM, window(0, 36000), "2", "10", "0", "0.01"},
        {true, EQUAL, window(0, 60), "100001", "10", "5", "15"},
        {false, EQUAL, window(0, 60), "99999999999999999999", "10", "5", "15"},
        // Far from the start the interval no longer moves the position.
        {false, FIXED, window(1e17, 1e17 + 100), "2", "1", "5", "15"},
        // Pieces under 50 ms hold next to nothing.
        {true, EQUAL, window(0, 30), "1000", "10", "5", "15"},
        {false, EQUAL, window(0, 30), "1000", "10", "5", "15"},
        {true, FIXED, window(0, 30), "2", "0.04", "5", "15"},
        {false, FIXED, window(0, 30), "2", "0.049", "5", "15"},
        {true, RANDOM, window(0, 30), "2", "10", "0.01", "0.06"},
        {false, RANDOM, window(0, 30), "2", "10", "0.01", "0.06"},
    };
    for (const auto &c : refused) {
        // keep_last is on throughout and the window is not empty, so neither a dropped rest nor a
        // Skip can hide a missing refusal.
        EXPECT_THROW(plan(c.fast, c.method, true, c.window, QString::fromLatin1(c.parts),
                          QString::fromLatin1(c.seconds), QString::fromLatin1(c.min),
                          QString::fromLatin1(c.max)),
                     mirdavel::Error)
            << name_of(c.method) << " fast=" << c.fast << " seconds=" << c.seconds;
    }

    // At the bounds themselves the plan is made; only the last piece, which
    // takes what is left, may be shorter than 50 ms.
    EXPECT_EQ(plan(true, EQUAL, true, window(0, 100000), QStringLiteral("100000")).boundaries.size(),
              99'999u);
    // 5000 / 0.05 gives exactly 100000 pieces: the limit on the count and the one on the length
    // are both met and both still allowed.
    EXPECT_EQ(plan(false, FIXED, true, window(0, 5000), QStringLiteral("2"), QStringLiteral("0.05"))
                  .segments.size(),
              100'000u);
    // The third piece is the rest of 0.01 s, well under 50 ms, and is kept.
    EXPECT_EQ(plan(false, FIXED, true, window(0, 20.01), QStringLiteral("2"), QStringLiteral("10"))
                  .segments.size(),
              3u);
    // 30 / 600 is exactly 0.05 s, the shortest regular piece allowed.
    EXPECT_EQ(plan(true, EQUAL, true, window(0, 30), QStringLiteral("600")).boundaries.size(), 599u);
}

TEST(SplitPlanGuard, MessageSaysWhatToChange)
{
    // EXPECT_THROW cannot look at the message, so the error is caught by hand. FAIL is reached
    // only if nothing was thrown.
    try {
        plan(false, FIXED, true, window(0, 60), QStringLiteral("2"), QStringLiteral("0"));
        FAIL() << "no error";
    } catch (const mirdavel::Error &e) {
        // The message shows the number as it was read, so a typed "0" appears as 0.0.
        EXPECT_EQ(e.message(), QStringLiteral("每段秒数必须大于 0（当前为 0.0）"));
    }
    try {
        plan(true, EQUAL, true, window(0, 60), QStringLiteral("200000"));
        FAIL() << "no error";
    } catch (const mirdavel::Error &e) {
        // States the count that was asked for and the limit, and then what to change.
        EXPECT_EQ(e.message(),
                  QStringLiteral("切割段数过多：约 200000 段，超过单个文件的上限 100000 段，"
                                 "请增大每段秒数或减少份数"));
    }
}

// The shortest last piece: one frame of what is written, after the delay
// the source's encoder left at its start.
TEST(ShortestLastPiece, OneFrameOfWhatIsWrittenAfterTheLeadIn)
{
    struct Row {
        const char *what;
        // Length of one frame of the source in seconds, or nothing if it could not be found out.
        std::optional<double> frame;
        double lead_in;
        // Sample rate when the piece is encoded to AAC; left empty when it is not.
        std::optional<int> aac_rate;
        double shortest;
    };
    // The longer of the source's frame and the AAC frame counts, and the lead-in is added to it.
    // An AAC frame holds 1024 samples: at 8000 Hz that is 0.128 s, more than the WAV's 0.001, but
    // at 44100 Hz only about 0.0232 s, less than the MP3's 0.026122. Without a known frame the
    // fixed fallback takes its place.
    const Row rows[] = {
        {"an MP3 copied", 0.026122, 1105.0 / 44100.0, std::nullopt, 0.026122 + 1105.0 / 44100.0},
        {"an MP3 into AAC: its own frame is longer", 0.026122, 0.0, 44100, 0.026122},
        {"a WAV into AAC at 8 kHz", 0.001, 0.0, 8000, 0.128},
        {"frames unknown", std::nullopt, 0.0, std::nullopt, UNKNOWN_FRAME_SECONDS},
        {"frames unknown, into AAC", std::nullopt, 0.0, 44100, UNKNOWN_FRAME_SECONDS},
    };
    for (const Row &row : rows)
        EXPECT_DOUBLE_EQ(shortest_last_piece(row.frame, row.lead_in, row.aac_rate), row.shortest) << row.what;
}

} // namespace

