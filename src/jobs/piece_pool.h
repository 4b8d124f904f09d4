#pragma once

#include "common/stop_token.h"
#include "split/file_processor.h"

#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>

namespace mirdavel::jobs {

// Lends a job's idle workers to the files in progress: a file offers its
// pieces here and cuts them itself, and every worker that has no file left
// to begin takes the next piece of the oldest file that has one.
class PiecePool {
public:
    // A file's pieces, as split::PieceRunner: returns when every piece
    // taken has ended; rethrows the failure of the earliest failed piece.
    void run(std::int64_t count, const StopToken &stop, const split::PieceCut &cut);

    // For an idle worker: waits for a piece to take and cuts it. Returns
    // false, having cut nothing, once the pool is closed.
    bool help_one();

    // Ends every wait of help_one; pieces being cut go on to their end.
    void close();

private:
    struct Offer;
    // Takes the next piece of `offer` under the lock; -1 when none is left.
    static std::int64_t take(Offer &offer);
    void cut_one(const std::shared_ptr<Offer> &offer, std::int64_t index);

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<std::shared_ptr<Offer>> m_offers;
    bool m_closed = false;
};

} // namespace mirdavel::jobs
