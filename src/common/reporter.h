#pragma once

#include <QString>

#include <cstdint>

namespace mirdavel {

// How lower layers report to whoever runs them: log lines, and the steps of
// a job's progress. The job layer turns these into events for the window or
// the command line; a caller that wants no report passes none.
class Reporter {
public:
    virtual ~Reporter() = default;

    virtual void log(const QString &line) = 0;
    // A file with more pieces than the job expected raises the job's total.
    virtual void raise_total(std::int64_t) {}
    // One piece, or one segment run, is done.
    virtual void step() {}
};

// Logs through `reporter` when there is one.
inline void report_log(Reporter *reporter, const QString &line)
{
    if (reporter)
        reporter->log(line);
}

} // namespace mirdavel
