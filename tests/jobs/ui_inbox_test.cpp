#include "jobs/ui_inbox.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mirdavel::jobs;
using namespace std::chrono_literals;

namespace {

std::vector<LogRecord> notes(const QStringList &texts)
{
    std::vector<LogRecord> records;
    for (const QString &text : texts)
        records.push_back({LogKind::Note, {}, text});
    return records;
}

// What the window sees, in the order it sees it.
struct Window {
    QStringList seen;
    int appends = 0;
    UiInbox inbox{[this](const std::vector<LogRecord> &lines) {
        ++appends;
        for (const LogRecord &line : lines)
            seen << QStringLiteral("log ") + line.text;
    }};
    void report(const QString &what)
    {
        inbox.put([this, what] { seen << what; });
    }
};

TEST(UiInbox, OnlyTheFirstArrivalAsksForADrainAndEverythingComesInOrder)
{
    Window window;
    EXPECT_TRUE(window.inbox.put_lines(notes({QStringLiteral("a")})));
    EXPECT_FALSE(window.inbox.put([&window] { window.seen << QStringLiteral("state"); }));
    EXPECT_FALSE(window.inbox.put_lines(notes({QStringLiteral("b"), QStringLiteral("c")})));
    window.report(QStringLiteral("progress"));

    EXPECT_FALSE(window.inbox.drain(1h));
    // Lines that waited together make one append, where the first one came.
    EXPECT_EQ(window.seen, (QStringList{QStringLiteral("log a"), QStringLiteral("log b"), QStringLiteral("log c"),
                                        QStringLiteral("state"), QStringLiteral("progress")}));
    EXPECT_EQ(window.appends, 1);
    // Empty again: the next arrival asks for a drain of its own.
    EXPECT_TRUE(window.inbox.put_lines(notes({QStringLiteral("d")})));
}

TEST(UiInbox, ASpentSliceLeavesTheRestForTheNextAndABurstOfLinesIsShownInParts)
{
    Window window;
    QStringList burst;
    for (int i = 0; i < 1000; ++i)
        burst << QString::number(i);
    window.inbox.put_lines(notes(burst));
    window.report(QStringLiteral("done"));

    // A spent budget still runs one piece of work per slice.
    int slices = 1;
    while (window.inbox.drain(0ms))
        ++slices;
    EXPECT_GT(window.appends, 1);
    EXPECT_EQ(slices, window.appends + 1);
    ASSERT_EQ(window.seen.size(), 1001);
    EXPECT_EQ(window.seen.first(), QStringLiteral("log 0"));
    EXPECT_EQ(window.seen.at(999), QStringLiteral("log 999"));
    EXPECT_EQ(window.seen.last(), QStringLiteral("done"));
}

} // namespace
