#include "tools/in_flight_runs.h"

#include <iterator>
#include <mutex>

namespace mirdavel::tools {

namespace {

class InFlightRuns {
public:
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

    void remove_all_outputs()
    {
        std::lock_guard lock(m_mutex);
        for (const TemporaryOutputs &run : m_runs)
            run.remove();
    }

    // Under the same lock as remove_all_outputs(), so that a run's files are
    // either still listed here or already gone when that returns.
    void remove_outputs(std::list<TemporaryOutputs>::iterator run)
    {
        std::lock_guard lock(m_mutex);
        run->remove();
    }

private:
    std::mutex m_mutex;
    std::list<TemporaryOutputs> m_runs;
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

void remove_all_in_flight_outputs()
{
    in_flight_runs().remove_all_outputs();
}

} // namespace mirdavel::tools
