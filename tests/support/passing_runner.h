#pragma once

#include "tools/real_runner.h"
#include "tools/runner.h"

namespace test_support {

// The real runner, for tests that change one thing of it: every call goes
// to it unless a subclass overrides the call.
class PassingRunner : public mirdavel::tools::Runner {
public:
    mirdavel::tools::FinishedRun run_ffmpeg(const QStringList &args, const mirdavel::tools::RunOutputs &outputs,
                                            const mirdavel::tools::MediaClock &clock = {}) const override
    {
        return real().run_ffmpeg(args, outputs, clock);
    }

protected:
    static const mirdavel::tools::Runner &real() { return mirdavel::tools::real_runner(); }
};

} // namespace test_support
