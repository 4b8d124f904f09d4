#pragma once

// A tool layer file that reaches up into the job layer.
#include "common/error.h"
#include "jobs/event_channel.h"
