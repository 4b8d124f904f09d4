#pragma once

#include <QString>

#include <optional>

namespace mirdavel::jobs {

// A span of time as the log and the status line write it: "3.2 秒" (whole
// seconds when `tenths` is off), "4 分 05 秒", "1 小时 02 分 03 秒".
QString duration_text(double seconds, bool tenths = true);

// The seconds a job still needs when it has run `elapsed` seconds and done
// `fraction_done` (0 to 1) of its work, at the pace so far. None until that
// pace can be told: before any work is done, in the job's first second, and
// once it is all done.
std::optional<double> estimate_time_left(double elapsed, double fraction_done);

// The time a job still needs, told from its cutting alone: reading the
// lengths of a long list first takes minutes that say nothing of how fast
// its files are cut. Times are seconds on one steady clock, fractions of
// the job's bar from 0 to 1.
class TimeLeft {
public:
    // A job begins: until a listing is reported, its cutting begins with it.
    void start(double now);
    // The lister reports how far it has read the lengths: cutting begins
    // no sooner than now, with the bar where it stands.
    void listing(double now, double fraction_done);
    // At the pace of the cutting so far; none until it can be told.
    std::optional<double> left(double now, double fraction_done) const;

private:
    double m_cutting_since = 0.0;
    double m_done_before = 0.0;
};

} // namespace mirdavel::jobs
