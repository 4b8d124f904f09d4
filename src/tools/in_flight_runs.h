#pragma once

#include "outputs/in_flight.h"
#include "tools/temporary_outputs.h"

namespace mirdavel::tools {

// Keeps a run of the real runner in the registry of runs in flight for the
// lifetime of the object, so that an end at once can remove its temporary
// outputs.
class InFlightRun {
public:
    explicit InFlightRun(const TemporaryOutputs &outputs);
    // Removes the run's temporary outputs now.
    void remove_outputs() const { m_run.remove_now(); }

private:
    outputs::InFlightWork m_run;
};

} // namespace mirdavel::tools
