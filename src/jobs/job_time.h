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

} // namespace mirdavel::jobs
