/*
 * Checks how a file's chapters become a cutting plan and titles fit for file names. A length with
 * its head and tail cuts gives a trim window, and the plan builder clips the chapters to it: as
 * segments in normal mode, as boundaries in fast mode, with the same titles for both.
 */
#include "support/printers.h"
#include "common/error.h"
#include "split/chapter_plan.h"

#include <gtest/gtest.h>

using namespace mirdavel;
using namespace mirdavel::split;
using Form = SplitPlan::Form;

namespace {

TEST(ChapterPlan, TitlesAreSafeOnEverySystem)
{
    struct Case {
        QString title;
        QString safe;
    };
    // The 7 shows only when nothing usable is left of a title. Control characters turn into
    // spaces, and runs of spaces shrink to one. The cut counts whole characters: 119 x and one
    // emoji are 120 characters but 121 UTF-16 units.
    const Case cases[] = {
        {QStringLiteral("Chapter Three"), QStringLiteral("Chapter Three")},
        {QStringLiteral("One/Two: 中文"), QStringLiteral("One_Two_ 中文")},
        {QStringLiteral("a\\b*c?d\"e<f>g|h"), QStringLiteral("a_b_c_d_e_f_g_h")},
        {QStringLiteral("  line\none\ttab\x7f end. . "), QStringLiteral("line one tab end")},
        {QString(), QStringLiteral("章节 7")},
        {QStringLiteral(" ..\n "), QStringLiteral("章节 7")},
        {QString(130, QLatin1Char('x')), QString(120, QLatin1Char('x'))},
        // Cut at 120 characters, never inside one outside the basic plane.
        {QString(119, QLatin1Char('x')) + QStringLiteral("😀😀"),
         QString(119, QLatin1Char('x')) + QStringLiteral("😀")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(safe_title(c.title, 7), c.safe) << c.title.toStdString();
}

std::vector<tools::Chapter> chapters()
{
    return {{0.0, 3.0, QStringLiteral("A")},
            {3.0, 5.5, QString()},
            {5.5, 9.0, QStringLiteral("C")},
            {9.0, 9.02, QStringLiteral("too short")}};
}

TEST(ChapterPlan, ChaptersWithinTheTrimWindow)
{
    struct Case {
        const char *what;
        double head;
        double tail;
        std::vector<Segment> segments;
        std::vector<double> boundaries;
        std::vector<QString> titles;
    };
    // A tail of 3.51 ends the window at 5.51, and the 0.01 seconds left of C make no piece.
    // Boundaries count from the window's start: with a head of 1, the cuts at 3 and 5.5 become 2
    // and 4.5. The untitled chapter stays 章节 2 even as the only piece, because its number is its
    // place in the file.
    const Case cases[] = {
        {"whole file", 0.0, 0.0, {{0, 3}, {3, 5.5}, {5.5, 9}}, {3, 5.5},
         {QStringLiteral("A"), QStringLiteral("章节 2"), QStringLiteral("C")}},
        {"head cuts into the first", 1.0, 0.0, {{1, 3}, {3, 5.5}, {5.5, 9}}, {2, 4.5},
         {QStringLiteral("A"), QStringLiteral("章节 2"), QStringLiteral("C")}},
        {"head and tail leave the middle one", 3.0, 3.52, {{3, 5.5}}, {},
         {QStringLiteral("章节 2")}},
        {"tail leaves a sliver of the last", 0.0, 3.51, {{0, 3}, {3, 5.5}}, {3},
         {QStringLiteral("A"), QStringLiteral("章节 2")}},
    };
    for (const Case &c : cases) {
        const TrimWindow window = compute_trim_window(9.02, c.head, c.tail);
        const ChapterPlan normal = build_chapter_plan(false, chapters(), window);
        EXPECT_EQ(normal.plan.form, Form::Segments) << c.what;
        EXPECT_EQ(normal.plan.segments, c.segments) << c.what;
        EXPECT_EQ(normal.titles, c.titles) << c.what;
        const ChapterPlan fast = build_chapter_plan(true, chapters(), window);
        EXPECT_EQ(fast.plan.form, Form::Boundaries) << c.what;
        EXPECT_EQ(fast.plan.boundaries, c.boundaries) << c.what;
        EXPECT_EQ(fast.titles, c.titles) << c.what;
        // Boundaries lie between pieces, so there is one fewer than parts, and none for a single
        // piece.
        EXPECT_EQ(fast.plan.parts, static_cast<std::int64_t>(c.titles.size())) << c.what;
    }
}

TEST(ChapterPlan, NoChaptersOrNoneInTheWindowFailTheFile)
{
    const TrimWindow whole = compute_trim_window(9.0, 0.0, 0.0);
    for (const bool fast : {false, true}) {
        EXPECT_THROW(build_chapter_plan(fast, {}, whole), Error);
        // The only chapter ends at 3, before the window opens at 4.
        EXPECT_THROW(build_chapter_plan(fast, {{0.0, 3.0, QString()}}, compute_trim_window(9.0, 4.0, 0.0)),
                     Error);
    }
    // An empty window is skipped like every method's.
    const TrimWindow empty = compute_trim_window(9.0, 5.0, 5.0);
    EXPECT_EQ(build_chapter_plan(true, chapters(), empty).plan.form, Form::Skip);
    EXPECT_TRUE(build_chapter_plan(false, chapters(), empty).plan.segments.empty());
}

} // namespace
