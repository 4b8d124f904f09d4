#include "support/printers.h"
#include "support/conditions.h"
#include "jobs/channel_reporter.h"
#include "jobs/event_channel.h"
#include "jobs/queue_processor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

using namespace mirdavel::jobs;
using namespace std::chrono_literals;

namespace {

TEST(EventChannel, FullChannelMakesPutWaitAndLosesNothing)
{
    EventChannel channel;
    for (int i = 0; i < 1000; ++i)
        channel.put(Event::progress(i));

    std::atomic<bool> putting = false;
    std::atomic<bool> put_done = false;
    std::thread producer([&] {
        putting = true;
        channel.put(Event::log(QStringLiteral("last")));
        put_done = true;
    });
    // Nothing has been taken, so however far the producer got, its put
    // cannot have returned.
    EXPECT_TRUE(test_support::wait_for([&] { return putting.load(); }));
    EXPECT_FALSE(put_done);
    EXPECT_EQ(channel.size(), 1000u);

    // One event taken frees the one place the put waits for.
    const auto first = channel.get(5000ms);
    EXPECT_TRUE(test_support::wait_for([&] { return put_done.load(); }));
    producer.join();
    ASSERT_TRUE(first);
    EXPECT_EQ(*first->number(), 0);
    EXPECT_EQ(channel.size(), 1000u);

    for (int i = 1; i < 1000; ++i) {
        const auto event = channel.get(5000ms);
        ASSERT_TRUE(event);
        EXPECT_EQ(*event->number(), i);
    }
    const auto last = channel.get(5000ms);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last->text(), QStringLiteral("last"));
    EXPECT_FALSE(channel.get(10ms));
}

TEST(QueueProcessor, FinishHandsOnEveryEventPutBeforeIt)
{
    EventChannel channel;
    QStringList lines;
    std::mutex lines_mutex;
    EventSinks sinks;
    sinks.flush_log_buffer = [&](const std::vector<LogRecord> &batch) {
        std::lock_guard lock(lines_mutex);
        for (const LogRecord &line : batch)
            lines << line.text;
    };
    QueueProcessor dispatcher(channel, sinks);
    dispatcher.start();
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        expected << QString::number(i);
        channel.put(Event::log(expected.last()));
    }
    // However far the thread got, the rest comes out before finish()
    // returns, in order, and nothing is left behind.
    dispatcher.finish();
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(channel.size(), 0u);
}

// A reporter's lines are notes about its file; held lines keep their file.
TEST(ChannelReporter, LinesAreNotesAboutItsFile)
{
    EventChannel channel;
    ChannelReporter reporter(channel, nullptr, QStringLiteral("/in/a.mp3"));
    reporter.log(QStringLiteral("one"));
    reporter.hold_logs();
    reporter.log(QStringLiteral("two"));
    EXPECT_EQ(channel.size(), 1u);
    reporter.release_logs();
    post_log(&channel, QStringLiteral("the job's"));
    for (const auto &[text, file] : {std::pair{"one", "/in/a.mp3"}, std::pair{"two", "/in/a.mp3"}, std::pair{"the job's", ""}}) {
        const std::optional<Event> event = channel.get(5000ms);
        ASSERT_TRUE(event);
        ASSERT_NE(event->record(), nullptr);
        EXPECT_EQ(event->record()->kind, LogKind::Note);
        EXPECT_EQ(event->record()->file, QString::fromUtf8(file));
        EXPECT_EQ(*event->text(), QString::fromUtf8(text));
    }
}

} // namespace
