#pragma once

#include "tools/runner.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace mirdavel::tools {

// A runner that only shows what it would run: each ffmpeg command goes to
// the sink, and nothing is created, written or removed (nor by the
// job's output folders, which are dry with it).
class DryRunner final : public Runner {
public:
    explicit DryRunner(std::function<void(const QStringList &command)> sink);

    FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                           const MediaClock &clock = {}) const override;
    bool dry() const override { return true; }

private:
    std::function<void(const QStringList &)> m_sink;
};

} // namespace mirdavel::tools
