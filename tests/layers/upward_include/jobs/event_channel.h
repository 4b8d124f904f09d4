#pragma once

// A job layer file may use the tool layer.
#include "tools/probes.h"
