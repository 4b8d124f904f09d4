#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace mirdavel::tools {

// Where media-writing work goes. The real runner makes folders and runs
// ffmpeg; a dry run hands each command to a sink instead and creates
// nothing. Probes write nothing and always run for real.
class Runner {
public:
    virtual ~Runner() = default;

    // Creates a destination folder with its missing parents.
    virtual void make_dirs(const QString &dir) const = 0;
    // Runs a media-writing ffmpeg command; a failure throws.
    virtual void run_ffmpeg(const QStringList &args) const = 0;
};

const Runner &real_runner();

class DryRunner final : public Runner {
public:
    explicit DryRunner(std::function<void(const QStringList &command)> sink);

    void make_dirs(const QString &) const override {}
    void run_ffmpeg(const QStringList &args) const override;

private:
    std::function<void(const QStringList &)> m_sink;
};

// The argument list quoted for a POSIX shell, for showing a command.
QString shell_quoted(const QStringList &args);

} // namespace mirdavel::tools
