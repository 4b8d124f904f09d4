/*
 * Builds one JSON object from a file's plan, field by field, and dumps it as compact UTF-8. The
 * ordered JSON type keeps insertion order, so the assignments in plan_json_line set the order of
 * the fields in the output. The helpers before it settle how times, texts and modes are written.
 */
#include "jobs/plan_json.h"

#include "jobs/param_table.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <optional>

namespace mirdavel::jobs {

namespace {

using nlohmann::ordered_json;

ordered_json seconds(double value)
{
    // 12.34567 becomes 12345.67, rounds to 12346 and comes out as 12.346.
    return std::round(value * 1000.0) / 1000.0;
}

ordered_json seconds(const std::optional<double> &value)
{
    return value ? seconds(*value) : ordered_json(nullptr);
}

ordered_json text(const QString &value)
{
    return value.isEmpty() ? ordered_json(nullptr) : ordered_json(value.toStdString());
}

// The command line's names of the modes.
const char *mode_name(split::CuttingMode mode)
{
    switch (mode) {
    case split::CuttingMode::Normal:
        return "normal";
    case split::CuttingMode::Precise:
        return "precise";
    case split::CuttingMode::Fast:
        break;
    }
    return "fast";
}

} // namespace

QByteArray plan_json_line(const split::FilePlan &plan)
{
    ordered_json line;
    line["version"] = PLAN_JSON_VERSION;
    line["source"] = plan.source.toStdString();
    line["stem"] = plan.stem.toStdString();
    line["duration"] = seconds(plan.duration);
    line["method"] = method_name(plan.method).option;
    line["mode"] = mode_name(plan.mode);
    line["window"] = {{"start", seconds(plan.window.start)}, {"end", seconds(plan.window.end)}};
    // An array from the start, so that a plan without pieces gives [] and not null.
    ordered_json pieces = ordered_json::array();
    for (std::size_t i = 0; i < plan.pieces.size(); ++i) {
        const auto at = static_cast<qsizetype>(i);
        // With three pieces and two names, the third piece's name is null.
        pieces.push_back({{"start", seconds(plan.pieces[i].start)},
                          {"end", seconds(plan.pieces[i].end)},
                          {"name", at < plan.names.size() ? text(plan.names[at]) : ordered_json(nullptr)}});
    }
    line["pieces"] = pieces;
    ordered_json moves = ordered_json::array();
    for (const split::BoundaryMove &move : plan.moves)
        moves.push_back({{"planned", seconds(move.from)}, {"snapped", seconds(move.to)}});
    line["snapped"] = moves;
    ordered_json chapters = ordered_json::array();
    // Title i goes with piece i and the shorter list ends the loop: five titles over three pieces
    // give three chapters. An empty title stays "", not null.
    for (std::size_t i = 0; i < plan.titles.size() && i < plan.pieces.size(); ++i) {
        chapters.push_back({{"title", plan.titles[i].toStdString()},
                            {"start", seconds(plan.pieces[i].start)},
                            {"end", seconds(plan.pieces[i].end)}});
    }
    line["chapters"] = chapters;
    // null tells a plan without a keyframe list from one whose list is empty, which gives [].
    if (plan.keyframe_starts) {
        ordered_json starts = ordered_json::array();
        for (const double at : *plan.keyframe_starts)
            starts.push_back(seconds(at));
        line["keyframe_starts"] = starts;
    } else {
        line["keyframe_starts"] = nullptr;
    }
    ordered_json replaces = ordered_json::array();
    for (const QString &file : plan.replaced)
        replaces.push_back(file.toStdString());
    line["replaces"] = replaces;
    line["skipped"] = text(plan.skipped);
    line["error"] = text(plan.error);
    // Names and messages as they are, not as \u escapes.
    const std::string dumped = line.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
    return QByteArray::fromStdString(dumped);
}

} // namespace mirdavel::jobs
