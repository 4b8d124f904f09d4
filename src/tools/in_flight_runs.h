#pragma once

#include "tools/temporary_outputs.h"

#include <QString>

#include <functional>
#include <list>

namespace mirdavel::tools {

// Keeps a run of the real runner in the registry of runs in flight for the
// lifetime of the object, so that an end at once can remove its temporary
// outputs.
class InFlightRun {
public:
    explicit InFlightRun(const TemporaryOutputs &outputs);
    ~InFlightRun();
    // Removes the run's temporary outputs now.
    void remove_outputs() const;
    InFlightRun(const InFlightRun &) = delete;
    InFlightRun &operator=(const InFlightRun &) = delete;

private:
    std::list<TemporaryOutputs>::iterator m_run;
};

// A file that only unfinished work of this program leaves in a user's
// folder: a set's lock file, a file written under a temporary name before
// it takes its final one. Registered for the lifetime of the object, so
// that an end at once (end_all_runs_now, before the program ends without
// running destructors) removes it with the runs' temporary outputs.
//
// `create` makes the file and `release` undoes it (unlocks, removes; may be
// empty); both run under the registry's lock, so an end at once finds the
// file either listed or not yet made. Once tools are refused on the
// calling thread (platform::kill_running_tools, or the end of the tool
// group in use there) nothing is made: `create` is not called and
// refused() is true. When `create` returns false, nothing is
// registered and `release` is not called.
class InFlightFile {
public:
    InFlightFile(const QString &path, const std::function<bool()> &create,
                 std::function<void()> release = {});
    ~InFlightFile();
    bool created() const { return m_created; }
    bool refused() const { return m_refused; }
    InFlightFile(const InFlightFile &) = delete;
    InFlightFile &operator=(const InFlightFile &) = delete;

    struct Entry {
        QString path;
        std::function<void()> release;
    };

private:
    std::list<Entry>::iterator m_file;
    bool m_created = false;
    bool m_refused = false;
};

// Removes the temporary outputs of every run in flight, and every file
// registered as an InFlightFile, now.
void remove_all_in_flight_outputs();

} // namespace mirdavel::tools
