/*
 * Remakes a shared run's outputs one by one in index order, after logging the shared failure if it
 * was a ToolSilent. The stop token is asked before each item, so items finished before a stop stay
 * made.
 */
#include "tools/shared_fallback.h"

#include "common/error.h"

#include <QCoreApplication>

namespace mirdavel::tools {

void tell_silent_shared_run(Reporter *reporter, const std::exception_ptr &failure, std::size_t outputs)
{
    if (!failure)
        return;
    try {
        // Rethrowing is how an exception_ptr shows its type; other types are swallowed, as this
        // call only reports.
        std::rethrow_exception(failure);
    } catch (const ToolSilent &silent) {
        report_log(reporter, QCoreApplication::translate("Tools", "[提示] %1；这次运行共用的 %2 个输出将逐个重新切割")
                                 .arg(silent.message())
                                 .arg(outputs));
    } catch (...) {
    }
}

void run_each_alone(std::size_t items, const std::exception_ptr &failure, const StopToken &stop,
                    Reporter *reporter, const std::function<void(std::size_t)> &alone,
                    const std::function<void(std::size_t)> &stopped)
{
    tell_silent_shared_run(reporter, failure, items);
    for (std::size_t k = 0; k < items; ++k) {
        if (stop.stop_requested())
            stopped(k);
        else
            alone(k);
    }
}

} // namespace mirdavel::tools
