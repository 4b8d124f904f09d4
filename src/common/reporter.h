#pragma once

#include <QString>

#include <cstdint>

namespace mirdavel {

// How lower layers report to whoever runs them: log lines, the steps of a
// job's progress and, for the file being cut, how far it has got. The job
// layer turns these into events for the window or the command line; a
// caller that wants no report passes none. Calls may come from any thread
// that cuts a piece of the file.
class Reporter {
public:
    virtual ~Reporter() = default;

    virtual void log(const QString &line) = 0;
    // A file with more pieces than the job expected raises the job's total.
    virtual void raise_total(std::int64_t) {}
    // One piece, or one segment run, is done.
    virtual void step() {}

    // The file's source lasts `seconds`, as the file's own probe read it.
    virtual void duration(double) {}
    // The file will write `seconds` of media in all.
    virtual void plan_media(double) {}
    // The file has written `seconds` of that so far, its runs' reports
    // summed; it never goes back.
    virtual void media_done(double) {}
    // `written` of the file's `planned` pieces are whole (0 planned:
    // ffmpeg decides how many).
    virtual void pieces(std::int64_t, std::int64_t) {}
};

// Logs through `reporter` when there is one.
inline void report_log(Reporter *reporter, const QString &line)
{
    if (reporter)
        reporter->log(line);
}

} // namespace mirdavel
