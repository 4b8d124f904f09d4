#include "tools/shared_fallback.h"

#include "common/error.h"

#include <QCoreApplication>

namespace mirdavel::tools {

void tell_silent_shared_run(Reporter *reporter, const std::exception_ptr &failure, std::size_t outputs)
{
    if (!failure)
        return;
    try {
        std::rethrow_exception(failure);
    } catch (const ToolSilent &silent) {
        report_log(reporter, QCoreApplication::translate("Tools", "[提示] %1；这次运行共用的 %2 个输出将逐个重新切割")
                                 .arg(silent.message())
                                 .arg(outputs));
    } catch (...) {
    }
}

} // namespace mirdavel::tools
