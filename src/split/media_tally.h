#pragma once

#include "common/reporter.h"
#include "tools/runner.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace mirdavel::split {

// The media one file has written over its runs, summed as the runs report
// it and told to the file's reporter. Several pieces of a file may run at
// once on different threads.
class MediaTally {
public:
    // One span per run: the seconds of media each plans to write. The
    // reporter learns their sum at once.
    MediaTally(Reporter *reporter, std::vector<double> spans);
    MediaTally(const MediaTally &) = delete;
    MediaTally &operator=(const MediaTally &) = delete;

    // The clock of run `index`: what it reports, held within its span,
    // counts; nothing without a reporter.
    tools::MediaClock clock(std::size_t index);
    // Run `index` has written its whole span.
    void finish(std::size_t index);

private:
    void reach(std::size_t index, double seconds);

    Reporter *m_reporter;
    std::mutex m_mutex;
    std::vector<double> m_spans;
    std::vector<double> m_done;
    double m_sum = 0.0;
};

// Tells the reporter how many of the file's pieces are whole.
inline void report_pieces(Reporter *reporter, std::int64_t written, std::int64_t planned)
{
    if (reporter)
        reporter->pieces(written, planned);
}

} // namespace mirdavel::split
