#pragma once

#include "tools/real_runner.h"
#include "tools/runner.h"

namespace test_support {

// The real runner, for tests that change one thing of it: every call goes
// to it unless a subclass overrides the call.
class PassingRunner : public mirdavel::tools::Runner {
public:
    void make_dirs(const QString &dir) const override { real().make_dirs(dir); }
    mirdavel::tools::FinishedRun run_ffmpeg(const QStringList &args, const mirdavel::tools::RunOutputs &outputs,
                                            const mirdavel::tools::MediaClock &clock = {}) const override
    {
        return real().run_ffmpeg(args, outputs, clock);
    }
    std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const override
    {
        return real().hold_set(dir, stem);
    }
    QStringList remove_leftovers(const QString &dir, const QStringList &names,
                                 const std::function<bool(const QString &)> &belongs) const override
    {
        return real().remove_leftovers(dir, names, belongs);
    }
    void remove_output(const QString &path) const override { real().remove_output(path); }
    bool can_trash(const QString &path) const override { return real().can_trash(path); }
    QStringList move_to_trash(const QStringList &paths) const override { return real().move_to_trash(paths); }
    void rename_output(const QString &from, const QString &to) const override { real().rename_output(from, to); }
    void write_output(const QString &path, const QByteArray &content) const override
    {
        real().write_output(path, content);
    }

protected:
    static const mirdavel::tools::Runner &real() { return mirdavel::tools::real_runner(); }
};

} // namespace test_support
