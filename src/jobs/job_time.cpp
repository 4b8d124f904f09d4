/*
 * Turns seconds into display text and estimates the time left from the pace so far, with TimeLeft
 * measuring that pace from where cutting began.
 */
#include "jobs/job_time.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirdavel::jobs {

QString duration_text(double seconds, bool tenths)
{
    if (!std::isfinite(seconds) || seconds < 0.0)
        seconds = 0.0;
    // From 59.95 on, one decimal would round to 60.0, so 59.96 falls through and reads as 1 分 00
    // 秒.
    if (seconds < 59.95 && tenths)
        return QCoreApplication::translate("Jobs", "%1 秒").arg(seconds, 0, 'f', 1);
    // The cap keeps the result of llround() within 64 bits.
    const auto whole = static_cast<std::int64_t>(std::llround(std::min(seconds, 1e12)));
    if (whole < 60)
        return QCoreApplication::translate("Jobs", "%1 秒").arg(whole);
    const auto pad = [](std::int64_t value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); };
    if (whole < 3600)
        return QCoreApplication::translate("Jobs", "%1 分 %2 秒").arg(whole / 60).arg(pad(whole % 60));
    return QCoreApplication::translate("Jobs", "%1 小时 %2 分 %3 秒").arg(whole / 3600).arg(pad(whole / 60 % 60), pad(whole % 60));
}

std::optional<double> estimate_time_left(double elapsed, double fraction_done)
{
    constexpr double FIRST_SECOND = 1.0;
    if (!std::isfinite(elapsed) || !std::isfinite(fraction_done) || elapsed < FIRST_SECOND
        || fraction_done <= 0.0 || fraction_done >= 1.0)
        return std::nullopt;
    return elapsed * (1.0 - fraction_done) / fraction_done;
}

void TimeLeft::start(double now)
{
    m_cutting_since = now;
    m_done_before = 0.0;
}

void TimeLeft::listing(double now, double fraction_done)
{
    m_cutting_since = now;
    m_done_before = std::isfinite(fraction_done) ? std::clamp(fraction_done, 0.0, 1.0) : 0.0;
}

std::optional<double> TimeLeft::left(double now, double fraction_done) const
{
    // A bar that was already full would make the division below one by zero.
    if (!std::isfinite(fraction_done) || m_done_before >= 1.0)
        return std::nullopt;
    // The share of the cutting's own work that is done.
    const double cut = (fraction_done - m_done_before) / (1.0 - m_done_before);
    // With the last listing at 60 s and 0.2, a bar of 0.6 at 100 s gives cut = 0.4 / 0.8 = 0.5
    // after 40 s, so 40 s are left.
    return estimate_time_left(now - m_cutting_since, cut);
}

} // namespace mirdavel::jobs
