#pragma once

#include <QString>

#include <nlohmann/json.hpp>

namespace mirdavel::tools {

// ffprobe's JSON output as a document; empty output is an empty object.
// Throws ParseError for text that is no JSON object.
nlohmann::json parse_probe_document(const QString &text);

} // namespace mirdavel::tools
