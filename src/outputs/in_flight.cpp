/*
 * Keeps one process-wide registry of files being written and of removal callbacks for running
 * work, so that all of their outputs can be deleted in one call. InFlightWork and InFlightFile
 * enter it when constructed and leave it when destroyed, each holding a list iterator as its
 * handle. One mutex covers creation, release and removal, so none of these overlap.
 */
#include "outputs/in_flight.h"

#include "platform/tool_registry.h"

#include <QFile>

#include <iterator>
#include <mutex>

namespace mirdavel::outputs {

namespace {

class InFlight {
public:
    std::list<std::function<void()>>::iterator add(std::function<void()> remove)
    {
        std::lock_guard lock(m_mutex);
        m_works.push_back(std::move(remove));
        // List iterators survive changes to other entries, so the owner can keep this one until it
        // erases it.
        return std::prev(m_works.end());
    }

    void remove(std::list<std::function<void()>>::iterator work)
    {
        std::lock_guard lock(m_mutex);
        m_works.erase(work);
    }

    void remove_all_outputs()
    {
        // The callbacks run with this non-recursive mutex held, so one that makes or destroys a
        // registered object would deadlock. Entries stay listed, and their owners still erase
        // them.
        std::lock_guard lock(m_mutex);
        for (const std::function<void()> &work : m_works)
            work();
        // Already gone is fine.
        for (const InFlightFile::Entry &file : m_files)
            QFile::remove(file.path);
    }

    // Under the same lock as remove_all_outputs(), so that a run's files are
    // either still listed here or already gone when that returns.
    void remove_outputs(std::list<std::function<void()>>::iterator work)
    {
        std::lock_guard lock(m_mutex);
        (*work)();
    }

    // Nothing when tools are refused here: an end at once may have begun,
    // and a file made after it removed the others would stay.
    enum class Made { Yes, No, Refused };
    Made add_file(const QString &path, const std::function<bool()> &create,
                  std::function<void()> release, std::list<InFlightFile::Entry>::iterator *at)
    {
        std::lock_guard lock(m_mutex);
        if (platform::tool_starts_refused_here())
            return Made::Refused;
        // Creating and listing happen under one lock, so a removal of everything finds the file
        // either not begun or listed.
        if (!create())
            return Made::No;
        m_files.push_back({path, std::move(release)});
        *at = std::prev(m_files.end());
        return Made::Yes;
    }

    void remove_file(std::list<InFlightFile::Entry>::iterator file)
    {
        std::lock_guard lock(m_mutex);
        // Without a release function only the entry goes and the file stays on disk.
        if (file->release)
            file->release();
        m_files.erase(file);
    }

private:
    std::mutex m_mutex;
    std::list<std::function<void()>> m_works;
    std::list<InFlightFile::Entry> m_files;
};

InFlight &in_flight()
{
    static InFlight registry;
    return registry;
}

} // namespace

InFlightWork::InFlightWork(std::function<void()> remove) : m_work(in_flight().add(std::move(remove))) {}

InFlightWork::~InFlightWork()
{
    // Waits while a removal runs, so whatever the callback refers to must live until this returns.
    in_flight().remove(m_work);
}

void InFlightWork::remove_now() const
{
    in_flight().remove_outputs(m_work);
}

InFlightFile::InFlightFile(const QString &path, const std::function<bool()> &create,
                           std::function<void()> release)
{
    using Made = InFlight::Made;
    const Made made = in_flight().add_file(path, create, std::move(release), &m_file);
    m_created = made == Made::Yes;
    m_refused = made == Made::Refused;
}

InFlightFile::~InFlightFile()
{
    // When creation failed or was refused, m_file was never pointed at an entry.
    if (m_created)
        in_flight().remove_file(m_file);
}

void remove_all_in_flight_outputs()
{
    in_flight().remove_all_outputs();
}

} // namespace mirdavel::outputs
