#include "support/conditions.h"
#include "common/error.h"
#include "jobs/piece_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace mirdavel;
using namespace mirdavel::jobs;
using test_support::wait_for;

namespace {

// A pool with one idle worker lent to it, as a job's worker with no file
// left to begin would be.
class LentWorker {
public:
    explicit LentWorker(PiecePool &pool)
        : m_pool(pool), m_thread([this] {
              while (m_pool.help_one()) {
              }
          })
    {
    }
    ~LentWorker()
    {
        m_pool.close();
        m_thread.join();
    }

private:
    PiecePool &m_pool;
    std::thread m_thread;
};

// Which pieces were cut and on which thread; each may be held until the
// test lets it go.
struct Cuts {
    std::mutex mutex;
    std::multiset<std::int64_t> started;
    std::set<std::thread::id> threads;
    std::atomic<bool> released = false;

    void start(std::int64_t index)
    {
        std::lock_guard lock(mutex);
        started.insert(index);
        threads.insert(std::this_thread::get_id());
    }
    bool has_started(std::int64_t index)
    {
        std::lock_guard lock(mutex);
        return started.count(index) > 0;
    }
};

} // namespace

TEST(PiecePool, AnIdleWorkerCutsPiecesOfTheFileInProgress)
{
    PiecePool pool;
    LentWorker worker(pool);
    Cuts cuts;
    pool.run(8, StopToken(), [&](std::int64_t index) {
        cuts.start(index);
        // The first piece ends only once another thread has taken the second.
        if (index == 0)
            ASSERT_TRUE(wait_for([&] { return cuts.has_started(1); }));
    });
    EXPECT_EQ(cuts.started, (std::multiset<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(cuts.threads.size(), 2u);
}

// A failed piece ends its file once: no piece is taken after it, the
// pieces running end first, and the earliest failed piece is the one told;
// a piece's own failure is told before a run that a stop at once ended.
TEST(PiecePool, AFailedPieceTakesNoMoreAndTheEarliestFailureIsTold)
{
    enum class First { Ends, Fails, EndedByStop };
    for (const First first : {First::Ends, First::Fails, First::EndedByStop}) {
        SCOPED_TRACE(static_cast<int>(first));
        PiecePool pool;
        LentWorker worker(pool);
        Cuts cuts;
        std::atomic<bool> second_failed = false;
        QString told;
        try {
            pool.run(6, StopToken(), [&](std::int64_t index) {
                cuts.start(index);
                if (index == 1) {
                    second_failed = true;
                    throw Error(QStringLiteral("piece 2"));
                }
                if (index == 0) {
                    ASSERT_TRUE(wait_for([&] { return second_failed.load(); }));
                    if (first == First::Fails)
                        throw Error(QStringLiteral("piece 1"));
                    if (first == First::EndedByStop)
                        throw EndedByStop(QStringLiteral("piece 1 ended"));
                }
            });
        } catch (const std::exception &e) {
            told = error_message(e);
        }
        EXPECT_EQ(told, first == First::Fails ? QStringLiteral("piece 1") : QStringLiteral("piece 2"));
        EXPECT_EQ(cuts.started, (std::multiset<std::int64_t>{0, 1}));
    }
}

TEST(PiecePool, AStopLetsTheRunningPiecesEndAndTakesNoMore)
{
    PiecePool pool;
    LentWorker worker(pool);
    Cuts cuts;
    std::atomic<bool> stop = false;
    std::atomic<int> ended = 0;
    std::thread stopper([&] {
        ASSERT_TRUE(wait_for([&] { return cuts.has_started(0) && cuts.has_started(1); }));
        stop = true;
        cuts.released = true;
    });
    pool.run(6, StopToken(&stop), [&](std::int64_t index) {
        cuts.start(index);
        ASSERT_TRUE(wait_for([&] { return cuts.released.load(); }));
        ++ended;
    });
    stopper.join();
    EXPECT_EQ(cuts.started, (std::multiset<std::int64_t>{0, 1}));
    EXPECT_EQ(ended, 2);
}
