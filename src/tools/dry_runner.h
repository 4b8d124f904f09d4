#pragma once

#include "tools/runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mirdavel::tools {

// A runner that only shows what it would run: each ffmpeg command goes to
// the sink, and nothing is created, written or removed.
class DryRunner final : public Runner {
public:
    explicit DryRunner(std::function<void(const QStringList &command)> sink);

    void make_dirs(const QString &) const override {}
    FinishedRun run_ffmpeg(const QStringList &args, const RunOutputs &outputs,
                           const MediaClock &clock = {}) const override;
    std::shared_ptr<void> hold_set(const QString &, const QString &) const override { return {}; }
    QStringList remove_leftovers(const QString &, const QStringList &,
                                 const std::function<bool(const QString &)> &) const override
    {
        return {};
    }
    void remove_output(const QString &) const override {}
    // Nothing is moved.
    QStringList move_to_trash(const QStringList &paths) const override { return paths; }
    bool can_trash(const QString &) const override { return true; }
    void rename_output(const QString &, const QString &) const override {}
    void write_output(const QString &, const QByteArray &) const override {}
    bool dry() const override { return true; }

private:
    std::function<void(const QStringList &)> m_sink;
};

} // namespace mirdavel::tools
