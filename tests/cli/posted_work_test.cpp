#include "cli/cli_runner.h"

#include <QEventLoop>
#include <QObject>

#include <gtest/gtest.h>

#include <thread>

using namespace mirdavel::cli;

namespace {

TEST(EndOfJobPoll, NeverEndsWithPostedWorkQueued)
{
    QObject context;
    PostedWork posted(&context);
    QEventLoop loop;
    bool ran = false;
    bool engine_ended = false;
    run_until(loop, &context, [&] {
        if (!engine_ended) {
            // The engine's last thread posts the folder opening and ends
            // right between the delivery of queued calls and this check.
            std::thread last_worker([&] { posted.post(20, [&] { ran = true; }); });
            last_worker.join();
            engine_ended = true;
        }
        return engine_ended && posted.idle();
    });
    EXPECT_TRUE(ran);
}

} // namespace
