/*
 * Turns what settings.json keeps of the window, and the screen's free area, into a size and, where
 * one can be kept, a position. The readers check type and range and answer with nothing or false
 * for a bad value, so a damaged entry falls back to the first-start choice. Startup passes the
 * geometry read here to window_placement, and later fits pass the live window's geometry instead.
 */
#include "app/window_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mirdavel::app {

namespace {

constexpr int WINDOW_WIDTH = 980;
constexpr int WINDOW_HEIGHT = 1050;

const nlohmann::ordered_json *window_member(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = settings.find(WINDOW_MEMBER);
    return member && member->is_object() ? member : nullptr;
}

std::optional<int> window_number(const nlohmann::ordered_json &member, const char *name)
{
    const auto it = member.find(name);
    if (it == member.end() || !it->is_number_integer())
        return std::nullopt;
    const std::int64_t value = it->get<std::int64_t>();
    // Keeps the narrowing to int exact and sums such as x plus width far from overflow.
    if (value < -100000 || value > 100000)
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

WindowPlacement window_placement(const QRect &available, const QMargins &frame,
                                 const std::optional<QRect> &remembered)
{
    const QSize designed(WINDOW_WIDTH, WINDOW_HEIGHT);
    if (!available.isValid())
        return {designed, std::nullopt};
    // The window's own area: what the screen leaves after its task bars and
    // the window's frame.
    const QRect area = available.marginsRemoved(frame);
    // A null frame leaves the area whole. Without an overlap the old position is dropped along
    // with the old size.
    if (!remembered || !area.intersects(*remembered))
        return {designed.boundedTo(area.size()), std::nullopt};
    const QSize size = remembered->size().boundedTo(area.size());
    // The size was bounded first, so the upper limit can't fall below the lower one, as clamp
    // requires. With an area from 0, 1920 wide, a window 980 wide kept at x 1800 moves to 940.
    const int x = std::clamp(remembered->x(), area.left(), area.left() + area.width() - size.width());
    const int y = std::clamp(remembered->y(), area.top(), area.top() + area.height() - size.height());
    return {size, QPoint(x, y)};
}

QMargins whole_frame(const QMargins &frame, qreal device_pixel_ratio)
{
    // A null frame must stay null: fit_to_frame reads that as no frame known yet. A scale of 2.0
    // passes unchanged, 1.5 grows.
    if (frame.isNull() || std::floor(device_pixel_ratio) == device_pixel_ratio)
        return frame;
    return frame + QMargins(1, 1, 1, 1);
}

std::optional<QRect> remembered_geometry(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = window_member(settings);
    if (!member)
        return std::nullopt;
    int values[4] = {};
    const char *const names[4] = {"x", "y", "width", "height"};
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> value = window_number(*member, names[i]);
        if (!value)
            return std::nullopt;
        values[i] = *value;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return std::nullopt;
    return QRect(values[0], values[1], values[2], values[3]);
}

bool remembered_maximized(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = window_member(settings);
    if (!member)
        return false;
    const auto it = member->find("maximized");
    return it != member->end() && it->is_boolean() && it->get<bool>();
}

std::optional<int> remembered_files_height(const settings::SettingsManager &settings)
{
    const nlohmann::ordered_json *member = window_member(settings);
    if (!member)
        return std::nullopt;
    const std::optional<int> height = window_number(*member, "files_height");
    // Zero or less counts as not kept, so split_files_and_log uses the height of the first rows.
    return height && *height > 0 ? height : std::nullopt;
}

} // namespace mirdavel::app
