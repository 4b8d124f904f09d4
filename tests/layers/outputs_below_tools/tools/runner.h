#pragma once

// The runner may use the output folders below it.
#include "outputs/output_folders.h"
