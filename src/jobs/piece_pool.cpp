/*
 * Shares the pieces of several files among threads. A thread in run publishes an Offer and cuts
 * from it, while threads in help_one take from the same offers. One mutex guards the offer list,
 * each offer's counters and failure, and the closed flag; the cutting itself happens outside it.
 * Every change that could end a wait is followed by a notify on the one condition variable.
 */
#include "jobs/piece_pool.h"

#include "common/error.h"

#include <exception>
#include <limits>

namespace mirdavel::jobs {

struct PiecePool::Offer {
    std::int64_t count = 0;
    StopToken stop;
    const split::PieceCut *cut = nullptr;
    std::int64_t next = 0;
    std::int64_t running = 0;
    // The failure to report: a piece's own failure before a run that a stop
    // at once ended, then the earliest piece.
    std::int64_t failed_index = std::numeric_limits<std::int64_t>::max();
    bool failure_is_stop = false;
    std::exception_ptr failure;
};

// Indexes go out in rising order, and none after a failure or a stop. Call it with m_mutex held:
// running goes up in the same step, so run cannot see zero while a piece is about to start.
std::int64_t PiecePool::take(Offer &offer)
{
    if (offer.next >= offer.count || offer.failure || offer.stop.stop_requested())
        return -1;
    ++offer.running;
    return offer.next++;
}

void PiecePool::cut_one(const std::shared_ptr<Offer> &offer, std::int64_t index)
{
    std::exception_ptr failure;
    bool stop = false;
    try {
        (*offer->cut)(index);
    } catch (const EndedByStop &) {
        failure = std::current_exception();
        stop = true;
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard lock(m_mutex);
        --offer->running;
        // Stop at piece 3, then a real failure at 5: 5 replaces 3. A later real failure at 2
        // replaces 5, one at 4 would not.
        const bool first = !offer->failure || (offer->failure_is_stop && !stop)
            || (offer->failure_is_stop == stop && index < offer->failed_index);
        if (failure && first) {
            offer->failed_index = index;
            offer->failure_is_stop = stop;
            offer->failure = failure;
        }
    }
    m_changed.notify_all();
}

void PiecePool::run(std::int64_t count, const StopToken &stop, const split::PieceCut &cut)
{
    const auto offer = std::make_shared<Offer>();
    offer->count = count;
    offer->stop = stop;
    offer->cut = &cut;
    {
        std::lock_guard lock(m_mutex);
        m_offers.push_back(offer);
    }
    m_changed.notify_all();
    while (true) {
        std::int64_t index = -1;
        {
            std::lock_guard lock(m_mutex);
            index = take(*offer);
        }
        if (index < 0)
            break;
        cut_one(offer, index);
    }
    std::unique_lock lock(m_mutex);
    // Off the list, the offer can give out no more pieces, so running can only fall.
    m_offers.remove(offer);
    // `cut` lives on this thread's stack: no helper may still be in it.
    m_changed.wait(lock, [&offer] { return offer->running == 0; });
    if (offer->failure)
        std::rethrow_exception(offer->failure);
}

bool PiecePool::help_one()
{
    std::shared_ptr<Offer> offer;
    std::int64_t index = -1;
    {
        std::unique_lock lock(m_mutex);
        // The predicate itself takes the piece, so finding and claiming it are one step under the
        // lock. Closing is tested first, so a closed pool lends no more helpers even if pieces
        // remain.
        m_changed.wait(lock, [&] {
            if (m_closed)
                return true;
            for (const std::shared_ptr<Offer> &candidate : m_offers) {
                index = take(*candidate);
                if (index >= 0) {
                    offer = candidate;
                    return true;
                }
            }
            return false;
        });
        if (!offer)
            return false;
    }
    cut_one(offer, index);
    return true;
}

void PiecePool::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    m_changed.notify_all();
}

} // namespace mirdavel::jobs
