#pragma once

#include "common/reporter.h"

#include <QStringList>

#include <mutex>

namespace test_support {

// Collects the log lines a lower layer reports, from any thread.
class LogRecorder final : public mirdavel::Reporter {
public:
    void log(const QString &line) override
    {
        std::lock_guard lock(m_mutex);
        m_lines << line;
    }

    // The lines logged since the last call.
    QStringList take()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_lines, {});
    }

private:
    std::mutex m_mutex;
    QStringList m_lines;
};

} // namespace test_support
