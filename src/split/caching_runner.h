#pragma once

#include "tools/runner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace mirdavel::split {

// The runner of one job. It hands every operation to `inner` and keeps the
// names of the output folders the job writes to, so that each folder is
// read once per job instead of several times per file: a folder of twenty
// thousand pieces read for each of ten thousand files made a job
// quadratic. The names a file asks for (names_in) come from what was read
// and what the job itself wrote, renamed, trashed and removed since; a
// stem that another writer may have changed meanwhile has its folder read
// again (see the .cpp for why that is enough). Safe from every thread of
// the job.
class CachingRunner final : public tools::Runner {
public:
    explicit CachingRunner(const tools::Runner &inner);
    ~CachingRunner() override;
    CachingRunner(const CachingRunner &) = delete;
    CachingRunner &operator=(const CachingRunner &) = delete;

    void make_dirs(const QString &dir) const override;
    tools::FinishedRun run_ffmpeg(const QStringList &args, const tools::RunOutputs &outputs,
                                  const tools::MediaClock &clock = {}) const override;
    std::shared_ptr<void> hold_set(const QString &dir, const QString &stem) const override;
    QStringList names_in(const QString &dir, const QString &stem) const override;
    QStringList remove_leftovers(const QString &dir, const QStringList &names,
                                 const std::function<bool(const QString &)> &belongs) const override;
    void remove_output(const QString &path) const override;
    QStringList move_to_trash(const QStringList &paths) const override;
    bool can_trash(const QString &path) const override;
    void rename_output(const QString &from, const QString &to) const override;
    void write_output(const QString &path, const QByteArray &content) const override;
    bool dry() const override;

    class Names;

private:
    const tools::Runner &m_inner;
    std::shared_ptr<Names> m_names;
};

} // namespace mirdavel::split
