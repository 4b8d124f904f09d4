/*
 * Keeps one process-wide list of the temporary outputs of runs and of the single files that
 * unfinished work has on disk, so that one call can remove them all. InFlightRun and InFlightFile
 * add an entry when built, keep its list iterator as a handle and erase it when destroyed. A
 * single mutex guards both lists and also covers the making and removing of files, so
 * remove_all_in_flight_outputs never meets a half-registered file.
 */
#include "tools/in_flight_runs.h"

#include "platform/tool_registry.h"

#include <iterator>
#include <mutex>

namespace mirdavel::tools {

namespace {

class InFlightRuns {
public:
    // A std::list keeps the other iterators valid when an entry is added or erased, which is why
    // owners can hold one as a handle.
    std::list<TemporaryOutputs>::iterator add(const TemporaryOutputs &outputs)
    {
        std::lock_guard lock(m_mutex);
        m_runs.push_back(outputs);
        return std::prev(m_runs.end());
    }

    void remove(std::list<TemporaryOutputs>::iterator run)
    {
        std::lock_guard lock(m_mutex);
        m_runs.erase(run);
    }

    // The entries stay listed, since their owners still hold iterators to them and erase them
    // later.
    void remove_all_outputs()
    {
        std::lock_guard lock(m_mutex);
        for (const TemporaryOutputs &run : m_runs)
            run.remove();
        for (const InFlightFile::Entry &file : m_files)
            remove_output_file(file.path);
    }

    // Under the same lock as remove_all_outputs(), so that a run's files are
    // either still listed here or already gone when that returns.
    void remove_outputs(std::list<TemporaryOutputs>::iterator run)
    {
        std::lock_guard lock(m_mutex);
        run->remove();
    }

    // Nothing when tools are refused here: an end at once may have begun,
    // and a file made after it removed the others would stay.
    enum class Made { Yes, No, Refused };
    // Writes `at` only for Made::Yes. `create` and `release` run with the mutex held and it is not
    // recursive, so neither may add or drop a registered run or file.
    Made add_file(const QString &path, const std::function<bool()> &create,
                  std::function<void()> release, std::list<InFlightFile::Entry>::iterator *at)
    {
        std::lock_guard lock(m_mutex);
        if (platform::tool_starts_refused_here())
            return Made::Refused;
        if (!create())
            return Made::No;
        m_files.push_back({path, std::move(release)});
        *at = std::prev(m_files.end());
        return Made::Yes;
    }

    void remove_file(std::list<InFlightFile::Entry>::iterator file)
    {
        std::lock_guard lock(m_mutex);
        if (file->release)
            file->release();
        m_files.erase(file);
    }

private:
    std::mutex m_mutex;
    std::list<TemporaryOutputs> m_runs;
    std::list<InFlightFile::Entry> m_files;
};

InFlightRuns &in_flight_runs()
{
    static InFlightRuns runs;
    return runs;
}

} // namespace

InFlightRun::InFlightRun(const TemporaryOutputs &outputs) : m_run(in_flight_runs().add(outputs)) {}

InFlightRun::~InFlightRun()
{
    in_flight_runs().remove(m_run);
}

void InFlightRun::remove_outputs() const
{
    in_flight_runs().remove_outputs(m_run);
}

InFlightFile::InFlightFile(const QString &path, const std::function<bool()> &create,
                           std::function<void()> release)
{
    using Made = InFlightRuns::Made;
    const Made made = in_flight_runs().add_file(path, create, std::move(release), &m_file);
    m_created = made == Made::Yes;
    m_refused = made == Made::Refused;
}

InFlightFile::~InFlightFile()
{
    // Without a created file m_file points at no entry and must not be erased.
    if (m_created)
        in_flight_runs().remove_file(m_file);
}

void remove_all_in_flight_outputs()
{
    in_flight_runs().remove_all_outputs();
}

} // namespace mirdavel::tools
