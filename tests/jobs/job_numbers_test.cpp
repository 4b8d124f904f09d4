#include "support/printers.h"
#include "jobs/estimate.h"
#include "jobs/job_progress.h"
#include "jobs/job_time.h"
#include "jobs/typed_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace mirdavel;
using namespace mirdavel::jobs;

namespace {

TEST(EstimateChunks, FollowsTheMethodAndItsTexts)
{
    ParamSnapshot p;
    using split::SplitMethod;
    const auto estimate = [&p](std::optional<double> duration, SplitMethod method, bool keep_last) {
        p.split_method = method;
        p.keep_last = keep_last ? 1 : 0;
        return estimate_pieces(file_settings(p), split::ListedSource(duration));
    };
    EXPECT_EQ(estimate(std::nullopt, SplitMethod::EqualParts, true), 1);
    EXPECT_EQ(estimate(0.0, SplitMethod::FixedSeconds, true), 1);
    p.parts_entry = QStringLiteral(" 3 ");
    EXPECT_EQ(estimate(60, SplitMethod::EqualParts, true), 3);
    p.parts_entry = QStringLiteral("2.5");
    EXPECT_EQ(estimate(60, SplitMethod::EqualParts, true), 2);
    p.parts_entry = QStringLiteral("-4");
    EXPECT_EQ(estimate(60, SplitMethod::EqualParts, true), 1);
    p.seconds_entry = QStringLiteral("10");
    EXPECT_EQ(estimate(25, SplitMethod::FixedSeconds, true), 3);
    EXPECT_EQ(estimate(25, SplitMethod::FixedSeconds, false), 2);
    EXPECT_EQ(estimate(5, SplitMethod::FixedSeconds, false), 0);
    p.seconds_entry = QStringLiteral("0.1");
    EXPECT_EQ(estimate(1, SplitMethod::FixedSeconds, false), 9); // floor division of doubles
    p.seconds_entry = QStringLiteral("abc");
    EXPECT_EQ(estimate(25, SplitMethod::FixedSeconds, true), 3);
    p.seconds_entry = QStringLiteral("0");
    EXPECT_EQ(estimate(2, SplitMethod::FixedSeconds, true), 2000);
    EXPECT_EQ(estimate(100, SplitMethod::RandomSeconds, true), 10);
    // Read as a file reads them: the default minimum, the maximum typed.
    p.min_seconds_entry = QStringLiteral("x");
    p.max_seconds_entry = QStringLiteral("40");
    EXPECT_EQ(estimate(100, SplitMethod::RandomSeconds, true), 4);
    p.min_seconds_entry = QStringLiteral("30");
    p.max_seconds_entry = QStringLiteral("10"); // hi at least lo: both 30
    EXPECT_EQ(estimate(100, SplitMethod::RandomSeconds, true), 3);
    EXPECT_EQ(estimate(1, SplitMethod::RandomSeconds, true), 1);
    p.seconds_entry = QStringLiteral("1e-300");
    EXPECT_GT(estimate(1e300, SplitMethod::FixedSeconds, true), 0); // absurd, but no overflow
    // Chapters count as the pieces they give, when the probe read them.
    EXPECT_EQ(estimate(100, SplitMethod::Chapters, true), 1);
    split::ListedSource book(100.0);
    book.chapters = std::vector<tools::Chapter>{{0.0, 30.0, QStringLiteral("一")},
                                                 {30.0, 60.0, QStringLiteral("二")},
                                                 {60.0, 100.0, QStringLiteral("三")}};
    EXPECT_EQ(estimate_pieces(file_settings(p), book), 3);
}

// The bar of a planned job: each file's share is its media, a file of
// unknown length takes the mean share and fills it by its pieces, and a
// stopped file keeps what it had.
TEST(JobBar, FollowsTheMediaOfEachFile)
{
    JobProgress progress;
    progress.set_total(9);
    const QString a = QStringLiteral("a.mp3"), b = QStringLiteral("b.mp3"), c = QStringLiteral("c.mp3");
    progress.plan_files({a, b, c}, {30.0, 10.0, std::nullopt}); // c: the mean, 20
    EXPECT_EQ(progress.step(), std::nullopt); // steps are counted, the bar follows media
    EXPECT_EQ(progress.completed_tasks(), 1);
    progress.plan_file_media(a, 30.0);
    EXPECT_DOUBLE_EQ(*progress.file_media_done(a, 15.0).job, 25.0);
    // Too small a move posts nothing; media never goes back.
    EXPECT_EQ(progress.file_media_done(a, 15.2).job, std::nullopt);
    EXPECT_EQ(progress.file_media_done(a, 3.0).job, std::nullopt);
    EXPECT_DOUBLE_EQ(progress.value(), 15.2 / 60.0 * 100.0);
    // Its pieces all written, a file's share is full.
    EXPECT_DOUBLE_EQ(*progress.file_pieces(a, 2, 2).job, 50.0);
    EXPECT_DOUBLE_EQ(*progress.file_pieces(c, 1, 4).job, 50.0 + 20.0 / 60.0 * 25.0);
    EXPECT_EQ(progress.end_file(b, false).job, std::nullopt); // stopped: nothing gained
    EXPECT_DOUBLE_EQ(*progress.end_file(c, true).job, 50.0 + 20.0 / 60.0 * 100.0);

    // Without a plan, every step posts its share of the total.
    JobProgress steps;
    steps.set_total(4);
    EXPECT_EQ(steps.step(), 25.0);
    EXPECT_EQ(steps.file_media_done(a, 5.0).job, std::nullopt);
}

// Ten thousand files ending one by one move the bar a hundredth of a point
// each: it is posted once per half point, not once per file.
TEST(JobBar, ManyFilesPostFewValues)
{
    JobProgress progress;
    QStringList files;
    for (int i = 0; i < 10000; ++i)
        files << QStringLiteral("f%1.mp3").arg(i);
    progress.plan_files(files, std::vector<std::optional<double>>(static_cast<std::size_t>(files.size())));
    std::vector<double> posted;
    for (const QString &file : files) {
        const ProgressPosts posts = progress.end_file(file, true);
        EXPECT_EQ(posts.file, std::nullopt);
        if (posts.job)
            posted.push_back(*posts.job);
    }
    EXPECT_LE(posted.size(), 201U);
    EXPECT_GE(posted.size(), 199U);
    EXPECT_TRUE(std::is_sorted(posted.begin(), posted.end()));
    EXPECT_NEAR(posted.back(), 100.0, 1e-9);
}

TEST(JobTime, DurationTexts)
{
    const struct {
        double seconds;
        bool tenths;
        const char *text;
    } cases[] = {
        {0.0, true, "0.0 秒"},          {3.24, true, "3.2 秒"},           {59.94, true, "59.9 秒"},
        {59.96, true, "1 分 00 秒"},    {65.0, true, "1 分 05 秒"},       {3599.4, true, "59 分 59 秒"},
        {3723.0, true, "1 小时 02 分 03 秒"}, {12.6, false, "13 秒"},     {0.2, false, "0 秒"},
        {-5.0, true, "0.0 秒"},         {std::nan(""), false, "0 秒"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(duration_text(c.seconds, c.tenths), QString::fromUtf8(c.text)) << c.seconds;
}

TEST(JobTime, TimeLeftOnceThePaceIsKnown)
{
    const struct {
        double elapsed;
        double done;
        std::optional<double> left;
    } cases[] = {
        {10.0, 0.25, 30.0},       {4.0, 0.5, 4.0},          {2.0, 0.0, std::nullopt},
        {0.5, 0.5, std::nullopt}, // too early to tell
        {10.0, 1.0, std::nullopt}, {10.0, -0.1, std::nullopt}, {10.0, std::nan(""), std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(estimate_time_left(c.elapsed, c.done), c.left) << c.elapsed << " " << c.done;
}

} // namespace

namespace {

// Five minutes of reading lengths, then the cutting's own pace: a tenth of
// it in 20 s leaves 180 s, not the 2880 s the whole job's clock would say.
TEST(JobTime, TimeLeftCountsFromTheCutting)
{
    TimeLeft left;
    left.start(0.0);
    EXPECT_EQ(left.left(10.0, 0.0), std::nullopt);
    left.listing(150.0, 0.0);
    left.listing(300.0, 0.0); // the last length read
    EXPECT_EQ(left.left(300.5, 0.01), std::nullopt); // too early to tell
    EXPECT_DOUBLE_EQ(*left.left(320.0, 0.10), 180.0);
    EXPECT_DOUBLE_EQ(*left.left(400.0, 0.50), 100.0);
    // A bar not at zero when the cutting begins counts from where it stood.
    left.listing(0.0, 0.2);
    EXPECT_DOUBLE_EQ(*left.left(10.0, 0.6), 10.0);
    // Without a listing, the cutting begins with the job.
    TimeLeft plain;
    plain.start(5.0);
    EXPECT_DOUBLE_EQ(*plain.left(15.0, 0.25), 30.0);
}

// A file's first move of its percent is shown at once: a run that reports
// once and then works on long is not left showing nothing.
TEST(JobBar, AFilesFirstMoveShowsAtOnce)
{
    JobProgress progress;
    const QString a = QStringLiteral("a.mp3");
    progress.plan_files({a}, {3600.0});
    EXPECT_EQ(progress.plan_file_media(a, 3600.0).file, std::nullopt);
    EXPECT_EQ(progress.file_media_done(a, 900.0).file, std::optional<double>(25.0));
}

} // namespace
