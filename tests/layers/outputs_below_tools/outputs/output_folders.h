#pragma once

// An output folder reaching up to the runner: refused, as outputs/ sits
// below tools/.
#include "tools/runner.h"
