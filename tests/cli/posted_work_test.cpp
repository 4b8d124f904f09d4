#include "cli/cli_runner.h"

#include <QEventLoop>

#include <gtest/gtest.h>

#include <thread>

using namespace mirdavel::cli;

namespace {

TEST(RunWaiter, AWakeFromAnotherThreadEndsTheWait)
{
    RunWaiter waiter;
    QEventLoop loop;
    bool ended = false;
    int checks = 0;
    waiter.wait(loop, [&] {
        ++checks;
        if (checks == 1) {
            // The job ends on another thread right after this check has
            // looked: only its wake can end the wait.
            std::thread last_worker([&] {
                ended = true;
                waiter.wake();
            });
            last_worker.join();
            return false;
        }
        return ended;
    });
    EXPECT_TRUE(ended);
    EXPECT_EQ(checks, 2);
}

TEST(RunWaiter, ADoneRunIsNotWaitedFor)
{
    RunWaiter waiter;
    QEventLoop loop;
    int checks = 0;
    waiter.wait(loop, [&] { return ++checks > 0; });
    EXPECT_EQ(checks, 1);
}

TEST(RunWaiter, NeverEndsWithPostedWorkQueued)
{
    RunWaiter waiter;
    PostedWork posted(waiter.context(), [&waiter] { waiter.wake(); });
    QEventLoop loop;
    bool ran = false;
    bool engine_ended = false;
    waiter.wait(loop, [&] {
        if (!engine_ended) {
            // The engine's last thread posts the folder opening and ends
            // right before this check.
            std::thread last_worker([&] { posted.post(20, [&] { ran = true; }); });
            last_worker.join();
            engine_ended = true;
        }
        return engine_ended && posted.idle();
    });
    EXPECT_TRUE(ran);
}

} // namespace
