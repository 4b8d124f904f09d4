#include "tools/in_flight_runs.h"

namespace mirdavel::tools {

InFlightRun::InFlightRun(const TemporaryOutputs &outputs) : m_run([outputs] { outputs.remove(); }) {}

} // namespace mirdavel::tools
