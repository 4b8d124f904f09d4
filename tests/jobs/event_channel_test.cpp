#include "support/printers.h"
#include "jobs/event_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mirdavel::jobs;
using namespace std::chrono_literals;

namespace {

TEST(EventChannel, FullChannelMakesPutWaitAndLosesNothing)
{
    EventChannel channel;
    for (int i = 0; i < 1000; ++i)
        channel.put(Event::progress(i));

    std::atomic<bool> put_done = false;
    std::thread producer([&] {
        channel.put(Event::log(QStringLiteral("last")));
        put_done = true;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(put_done);
    EXPECT_EQ(channel.size(), 1000u);

    for (int i = 0; i < 1000; ++i) {
        const auto event = channel.get(5000ms);
        ASSERT_TRUE(event);
        EXPECT_EQ(*event->number(), i);
    }
    producer.join();
    EXPECT_TRUE(put_done);
    const auto last = channel.get(5000ms);
    ASSERT_TRUE(last);
    EXPECT_EQ(*last->text(), QStringLiteral("last"));
    EXPECT_FALSE(channel.get(10ms));
}

} // namespace
