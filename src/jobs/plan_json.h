#pragma once

#include "split/file_plan.h"

#include <QByteArray>

namespace mirdavel::jobs {

// The form of a plan line; raised only when a field changes its meaning
// or goes away (new fields may come without it).
inline constexpr int PLAN_JSON_VERSION = 1;

// A file's plan as one line of JSON, without its line break: every field
// is always there (null or empty when it does not apply), times in
// seconds rounded to the millisecond.
QByteArray plan_json_line(const split::FilePlan &plan);

} // namespace mirdavel::jobs
