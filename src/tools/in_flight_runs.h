#pragma once

#include "tools/temporary_outputs.h"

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

// Removes the temporary outputs of every run in flight now.
void remove_all_in_flight_outputs();

} // namespace mirdavel::tools
